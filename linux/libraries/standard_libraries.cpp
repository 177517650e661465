#include "linux/libraries/standard_libraries.h"

#include "linux/cairo/system_cairo_base.h"
#include "linux/exec/exec_layer.h"

namespace exec_layer {
namespace {

// Libraries a plugin opens for the system's sake; they have no functions here.
Library dos_library = {{nullptr, nullptr, 0, 0, "dos.library"}, 50, 0, 0};
Library utility_library = {{nullptr, nullptr, 0, 0, "utility.library"}, 50, 0, 0};
Library locale_library = {{nullptr, nullptr, 0, 0, "locale.library"}, 50, 0, 0};

}  // namespace

void AddStandardLibraries() {
  AddLibrary(&dos_library);
  AddLibrary(&utility_library);
  AddLibrary(&locale_library);
  AddLibrary(&cairo_layer::SystemCairoBase()->cl_Library);
}

}  // namespace exec_layer
