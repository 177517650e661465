/*
 * Paints a repeatable synthetic picture from two ramps, a little noise and, for the alpha kind, a
 * bump-shaped transparency. The noise starts afresh in each drawing call and advances once per
 * pixel whatever the kind, so equal sizes get the same colours before alpha is applied.
 */
#include "bench/test_picture.h"

#include <cmath>

namespace bench {
namespace {

// xorshift32: the same noise on every run and machine.
struct Noise {
  // Must not start at zero: the shifts and XORs would then give zero for ever.
  uint32_t state = 0x9E3779B9u;
  // Three values in -8..8, one a colour channel.
  void Next(int* a, int* b, int* c) {
    // Each channel scales one byte of the new state: 0 gives 0 - 8 = -8, and 255 gives (255 * 17
    // >> 8) - 8 = 16 - 8 = 8.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    *a = int(((state & 0xFFu) * 17u) >> 8) - 8;
    *b = int((((state >> 8) & 0xFFu) * 17u) >> 8) - 8;
    *c = int((((state >> 16) & 0xFFu) * 17u) >> 8) - 8;
  }
};

int Clamp255(int value) {
  return value < 0 ? 0 : value > 255 ? 255 : value;
}

// A smooth bump over 0..count-1: 1 in the middle, `edge` at both ends.
std::vector<double> Bump(int count, double edge) {
  std::vector<double> bump(static_cast<size_t>(count));
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < count; ++i) {
    // Samples at pixel centres, so the ends sit slightly above `edge` and a single sample gets 1.
    const double s = std::sin(pi * (i + 0.5) / count);
    bump[size_t(i)] = edge + (1.0 - edge) * s;
  }
  return bump;
}

}  // namespace

const char* PictureKindName(PictureKind kind) {
  return kind == PictureKind::kOpaque ? "opaque" : "alpha";
}

bool ParsePictureKind(const std::string& name, PictureKind* kind) {
  if (name == "opaque") {
    *kind = PictureKind::kOpaque;
    return true;
  }
  if (name == "alpha") {
    *kind = PictureKind::kAlpha;
    return true;
  }
  return false;
}

void DrawTestPicture(PictureKind kind, int width, int height, unsigned char* out) {
  std::vector<int> red(static_cast<size_t>(width));
  // A picture one pixel wide takes the middle value, since the ramp would divide by zero.
  for (int x = 0; x < width; ++x) red[size_t(x)] = width > 1 ? x * 255 / (width - 1) : 128;
  const std::vector<double> alpha_x = Bump(width, 0.15);
  const std::vector<double> alpha_y = Bump(height, 0.15);
  Noise noise;
  for (int y = 0; y < height; ++y) {
    const int green = height > 1 ? 255 - y * 255 / (height - 1) : 128;
    for (int x = 0; x < width; ++x) {
      int nr = 0;
      int ng = 0;
      int nb = 0;
      noise.Next(&nr, &ng, &nb);
      const int r = Clamp255(red[size_t(x)] + nr);
      const int g = Clamp255(green + ng);
      const int b = Clamp255((red[size_t(x)] + 255 - green) / 2 + nb);
      int a = 255;
      if (kind == PictureKind::kAlpha) {
        a = int(std::lround(255.0 * alpha_x[size_t(x)] * alpha_y[size_t(y)]));
      }
      out[0] = static_cast<unsigned char>(a);
      // Adding 127 rounds to nearest, and no colour can exceed alpha: r = 255 with a = 100 gives
      // 25627 / 255 = 100.
      out[1] = static_cast<unsigned char>((r * a + 127) / 255);
      out[2] = static_cast<unsigned char>((g * a + 127) / 255);
      out[3] = static_cast<unsigned char>((b * a + 127) / 255);
      out += 4;
    }
  }
}

}  // namespace bench
