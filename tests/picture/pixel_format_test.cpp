// Premultiplying the pixels picture.Load hands scripts: every colour and
// alpha pair, in the runs the conversion does several pixels at a time and
// in the pixels past the last whole run.
#include "linux/picture/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(PixelFormat, PremultipliesEveryColourAndAlphaRoundedToNearest) {
  // 65536 pixels, colour c and alpha a; 7 more repeat the first ones past
  // the whole runs.
  std::vector<uint8_t> pixels;
  for (unsigned i = 0; i < 65536 + 7; ++i) {
    const uint8_t c = uint8_t(i), a = uint8_t(i >> 8);
    pixels.insert(pixels.end(), {c, uint8_t(255 - c), uint8_t(c / 2), a});
  }
  std::vector<uint8_t> converted = pixels;
  StraightRgbaToPremultipliedArgb(converted.data(), converted.size() / 4);
  const auto rounded = [](unsigned colour, unsigned alpha) {
    return uint8_t((colour * alpha * 2 + 255) / 510);  // colour * alpha / 255, to nearest
  };
  for (size_t p = 0; p < pixels.size(); p += 4) {
    const uint8_t a = pixels[p + 3];
    ASSERT_EQ(converted[p], a) << "pixel " << p / 4;
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(converted[p + 1 + k], rounded(pixels[p + k], a)) << "pixel " << p / 4;
  }
}

}  // namespace
}  // namespace host
