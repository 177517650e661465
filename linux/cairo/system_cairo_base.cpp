// cairo's own headers come first: the plugin's declarations of the same
// types then stand back for them.
// clang-format off
#include <cairo.h>
#include <cairo-pdf.h>
#include "linux/cairo/system_cairo_base.h"
// clang-format on

// The plugin passes these values by number (platform/cairo.h).
static_assert(CAIRO_STATUS_SUCCESS == 0 && CAIRO_STATUS_NO_MEMORY == 1);
static_assert(CAIRO_STATUS_NULL_POINTER == 7 && CAIRO_STATUS_WRITE_ERROR == 11);
static_assert(CAIRO_STATUS_SURFACE_FINISHED == 12 && CAIRO_STATUS_INVALID_SIZE == 32);
static_assert(CAIRO_FORMAT_INVALID == -1 && CAIRO_FORMAT_ARGB32 == 0 && CAIRO_FORMAT_RGB24 == 1);
static_assert(CAIRO_EXTEND_NONE == 0 && CAIRO_PDF_VERSION_1_4 == 0);

namespace cairo_layer {

CairoLibrary* SystemCairoBase() {
  static CairoLibrary base = {
      {{nullptr, nullptr, 0, 0, CAIRO_LIBRARY_NAME}, kVersion, 0, 0},
      &cairo_pdf_surface_create_for_stream,
      &cairo_pdf_surface_restrict_to_version,
      &cairo_image_surface_create_for_data,
      &cairo_pattern_create_for_surface,
      &cairo_pattern_set_extend,
      &cairo_pattern_destroy,
      &cairo_create,
      &cairo_rectangle,
      &cairo_set_source,
      &cairo_fill,
      &cairo_status,
      &cairo_destroy,
      &cairo_surface_finish,
      &cairo_surface_status,
      &cairo_surface_destroy,
  };
  return &base;
}

}  // namespace cairo_layer
