// The benchmark's picture as a PNG file, for the whole-command tools.
#ifndef BENCH_PNG_PICTURE_H
#define BENCH_PNG_PICTURE_H

#include <string>

#include "bench/test_picture.h"

namespace bench {

// Writes it with cairo_surface_write_to_png (8-bit RGB, or RGBA for the
// alpha picture). False with `failure` set when it could not.
bool WritePicturePng(PictureKind kind, int width, int height, const std::string& path,
                     std::string* failure);

}  // namespace bench

#endif
