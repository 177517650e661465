/*
 * Draws the test picture, converts it to cairo's native pixel words and has cairo write them as a
 * PNG. The surface borrows the converted vector's memory, so that vector must outlive it.
 */
#include "bench/png_picture.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "bench/native_pixels.h"

namespace bench {

bool WritePicturePng(PictureKind kind, int width, int height, const std::string& path,
                     std::string* failure) {
  const size_t pixels = size_t(width) * size_t(height);
  std::vector<unsigned char> picture(pixels * 4u);
  DrawTestPicture(kind, width, height, picture.data());
  std::vector<uint32_t> native(pixels);
  ArgbBytesToNative(picture.data(), pixels, native.data());
  picture = {};
  // An opaque picture as RGB24, so that the PNG carries no alpha channel.
  const cairo_format_t format =
      kind == PictureKind::kOpaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(native.data()), format, width, height, width * 4);
  // If the surface could not be created, cairo returned one in an error state, and writing it
  // gives that error back; one check thus covers both calls.
  const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    *failure = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace bench
