// Whether a rasterized page shows a picture as paper would: every pixel the
// picture composited over white, within a tolerance a channel.
#ifndef TESTS_SUPPORT_RASTER_MATCH_H
#define TESTS_SUPPORT_RASTER_MATCH_H

#include <string>

#include "tests/support/pdf_tools.h"
#include "tests/support/picture.h"

namespace test_support {

// Empty when `raster` has the picture's size and every pixel matches within
// `tolerance`; otherwise what differs (the size, or the first pixels off).
std::string RasterMismatch(const Raster& raster, const Picture& picture, int tolerance);

}  // namespace test_support

#endif
