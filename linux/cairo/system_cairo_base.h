// cairo.library on Linux: a library base whose functions are this machine's
// libcairo.
#ifndef LINUX_CAIRO_SYSTEM_CAIRO_BASE_H
#define LINUX_CAIRO_SYSTEM_CAIRO_BASE_H

#include "platform/cairo_library.h"

namespace cairo_layer {

// The version the library reports (the system's cairo.library of this cairo).
constexpr UWORD kVersion = 7;

// The library base, ready to be added to exec's libraries.
CairoLibrary* SystemCairoBase();

}  // namespace cairo_layer

#endif
