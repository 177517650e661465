/*
 * Converts pixels of four bytes between straight RGBA and ARGB whose colours are multiplied by
 * alpha, and computes a picture's size in bytes. Premultiplying rounds, so faint colours may not
 * come back exactly.
 */
#include "linux/host/pixel_format.h"

#include <limits>

namespace host {
namespace {

// x / 255, rounded to nearest (x / 255 is never exactly halfway).
uint8_t DivideBy255(unsigned x) {
  return static_cast<uint8_t>((x + 127) / 255);
}

uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
  return DivideBy255(unsigned{colour} * alpha);
}

uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  // Also keeps a colour above its alpha from wrapping in the cast below.
  if (colour >= alpha) return 255;
  // Rounds to nearest: colour 50 at alpha 100 gives (12750 + 50) / 100 = 128.
  return static_cast<uint8_t>((unsigned{colour} * 255 + alpha / 2u) / alpha);
}

}  // namespace

bool PixelBytes(long long width, long long height, size_t* bytes) {
  if (width <= 0 || height <= 0) return false;
  const unsigned long long w = static_cast<unsigned long long>(width);
  const unsigned long long h = static_cast<unsigned long long>(height);
  const unsigned long long limit = std::numeric_limits<size_t>::max() / 4;
  // Divides because w * h * 4 itself could wrap.
  if (w > limit / h) return false;
  *bytes = static_cast<size_t>(w * h * 4);
  return true;
}

void StraightRgbaToPremultipliedArgb(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    // All four are read first, as the results overwrite the same bytes.
    const uint8_t r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
    pixels[0] = a;
    pixels[1] = Premultiply(r, a);
    pixels[2] = Premultiply(g, a);
    pixels[3] = Premultiply(b, a);
  }
}

void PremultipliedArgbToStraightRgba(const uint8_t* argb, uint8_t* rgba, size_t count) {
  for (size_t i = 0; i < count; ++i, argb += 4, rgba += 4) {
    const uint8_t a = argb[0];
    rgba[0] = Unpremultiply(argb[1], a);
    rgba[1] = Unpremultiply(argb[2], a);
    rgba[2] = Unpremultiply(argb[3], a);
    rgba[3] = a;
  }
}

}  // namespace host
