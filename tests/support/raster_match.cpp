/*
 * Compares a page with a picture pixel by pixel and reports the differences as text for a test
 * failure.
 */
#include "tests/support/raster_match.h"

#include <cstdio>
#include <cstdlib>

namespace test_support {

std::string RasterMismatch(const Raster& raster, const Picture& picture, int tolerance) {
  // Checked first because the loop reads both at the same x and y, and neither At checks its
  // range.
  if (raster.width != picture.width || raster.height != picture.height) {
    return "page is " + std::to_string(raster.width) + "x" + std::to_string(raster.height) +
           " pixels, picture " + std::to_string(picture.width) + "x" +
           std::to_string(picture.height);
  }
  std::string report;
  int off = 0;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const Argb pixel = picture.At(x, y);
      const Rgb want = OverWhite(pixel);
      const Rgb got = raster.At(x, y);
      // With tolerance 2, a channel wanted as 100 passes at 102 and fails at 103.
      const bool close = std::abs(got.r - want.r) <= tolerance &&
                         std::abs(got.g - want.g) <= tolerance &&
                         std::abs(got.b - want.b) <= tolerance;
      if (close) continue;
      // All mismatches are counted but only eight are printed: 20 off give eight lines and the
      // total.
      if (++off <= 8) {
        char line[160];
        std::snprintf(
            line, sizeof line, "(%d,%d): ARGB %u,%u,%u,%u wants RGB %u,%u,%u, page has %u,%u,%u\n",
            x, y, pixel.a, pixel.r, pixel.g, pixel.b, want.r, want.g, want.b, got.r, got.g, got.b);
        report += line;
      }
    }
  }
  if (off > 8) report += "... " + std::to_string(off) + " pixels off in all\n";
  return report;
}

}  // namespace test_support
