#include "linux/picture/pixel_format.h"

#include <bit>
#include <cstring>
#include <limits>

namespace host {
namespace {

// x / 255 rounded to nearest (it is never exactly halfway), for x up to
// 255 * 255: (x + 128 + (x + 128) / 256) / 256 is that, exactly, and is
// shifts and adds that the compiler can do many pixels at a time.
uint8_t DivideBy255(unsigned x) {
  x += 128;
  return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
  return DivideBy255(unsigned{colour} * alpha);
}

// Straight R, G, B, A at `p` to premultiplied A, R, G, B at `q` (which may
// be `p`).
void PremultiplyPixel(const uint8_t* p, uint8_t* q) {
  const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
  q[0] = a;
  q[1] = Premultiply(r, a);
  q[2] = Premultiply(g, a);
  q[3] = Premultiply(b, a);
}

uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  if (colour >= alpha) return 255;
  return static_cast<uint8_t>((unsigned{colour} * 255 + alpha / 2u) / alpha);
}

}  // namespace

bool PixelBytes(long long width, long long height, size_t* bytes) {
  if (width <= 0 || height <= 0) return false;
  const unsigned long long w = static_cast<unsigned long long>(width);
  const unsigned long long h = static_cast<unsigned long long>(height);
  const unsigned long long limit = std::numeric_limits<size_t>::max() / 4;
  if (w > limit / h) return false;
  *bytes = static_cast<size_t>(w * h * 4);
  return true;
}

void StraightRgbaToPremultipliedArgb(uint8_t* pixels, size_t count) {
  // Most pictures are opaque, at least in long stretches: a run of opaque
  // pixels only moves alpha to the front, one 32-bit rotation a pixel,
  // which the compiler turns into vector code.
  constexpr size_t kRun = 16;
  size_t i = 0;
  for (; i + kRun <= count; i += kRun) {
    uint8_t* run = pixels + i * 4;
    unsigned opaque = 255;
    for (size_t k = 0; k < kRun; ++k) opaque &= run[k * 4 + 3];
    if (opaque == 255) {
      for (size_t k = 0; k < kRun; ++k) {
        uint32_t word;
        std::memcpy(&word, run + k * 4, 4);
        // R G B A in memory to A R G B, whichever way the machine reads words.
        word = std::endian::native == std::endian::little ? std::rotl(word, 8) : std::rotr(word, 8);
        std::memcpy(run + k * 4, &word, 4);
      }
      continue;
    }
    // Through a copy, so that the compiler sees the run's reads and writes
    // apart and does them as vectors.
    uint8_t premultiplied[kRun * 4];
    for (size_t k = 0; k < kRun; ++k) PremultiplyPixel(run + k * 4, premultiplied + k * 4);
    std::memcpy(run, premultiplied, sizeof premultiplied);
  }
  for (; i < count; ++i) PremultiplyPixel(pixels + i * 4, pixels + i * 4);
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

void PremultipliedRgbaToStraight(uint8_t* rgba, size_t count) {
  for (size_t i = 0; i < count; ++i, rgba += 4) {
    const uint8_t a = rgba[3];
    if (a == 255) continue;
    rgba[0] = Unpremultiply(rgba[0], a);
    rgba[1] = Unpremultiply(rgba[1], a);
    rgba[2] = Unpremultiply(rgba[2], a);
  }
}

}  // namespace host
