/*
 * Builds test pictures pixel by pixel and works out their colour on white paper. NoisePicture
 * passes random colours through Premultiplied to MakePicture, which stores them row by row.
 * OverWhite expects such premultiplied pixels.
 */
#include "tests/support/picture.h"

#include <random>

namespace test_support {

Argb Picture::At(LONG x, LONG y) const {
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

Picture MakePicture(const std::string& name, LONG width, LONG height,
                    const std::function<Argb(LONG x, LONG y)>& pixel) {
  Picture picture;
  picture.name = name;
  picture.width = width;
  picture.height = height;
  picture.bytes.reserve(size_t(width) * size_t(height) * 4);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const Argb p = pixel(x, y);
      picture.bytes.insert(picture.bytes.end(), {p.a, p.r, p.g, p.b});
    }
  }
  return picture;
}

Argb Premultiplied(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  // Adding 127 rounds to nearest: c 200 at a 128 gives 25727 / 255 = 100, and c 255 gives a
  // itself.
  auto times_alpha = [a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return {a, times_alpha(r), times_alpha(g), times_alpha(b)};
}

Picture NoisePicture(const std::string& name, LONG width, LONG height, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  auto next = [&] { return static_cast<uint8_t>(byte(random)); };
  return MakePicture(name, width, height, [&](LONG, LONG) {
    // Drawn as separate declarators to fix their order; function arguments have none.
    const uint8_t a = next(), r = next(), g = next(), b = next();
    return Premultiplied(a, r, g, b);
  });
}

Rgb OverWhite(Argb pixel) {
  auto channel = [&](uint8_t c) {
    // For example, c 100 at a 128 gives 227.
    const int value = c + 255 - pixel.a;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
  };
  return {channel(pixel.r), channel(pixel.g), channel(pixel.b)};
}

}  // namespace test_support
