// Pictures as a script hands them to Print: A, R, G, B bytes a pixel,
// premultiplied, rows top down; and what each pixel looks like on paper.
#ifndef TESTS_SUPPORT_PICTURE_H
#define TESTS_SUPPORT_PICTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/exec_types.h"

namespace test_support {

// One pixel, premultiplied: r, g and b are at most a.
struct Argb {
  uint8_t a, r, g, b;
};

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  std::string name;  // for test output
  LONG width = 0;
  LONG height = 0;
  std::vector<UBYTE> bytes;  // width * height * 4

  const UBYTE* Data() const { return bytes.data(); }
  ULONG Size() const { return static_cast<ULONG>(bytes.size()); }
  Argb At(LONG x, LONG y) const;
};

// A picture whose pixel (x, y) is `pixel(x, y)`; (0, 0) is the top left.
Picture MakePicture(const std::string& name, LONG width, LONG height,
                    const std::function<Argb(LONG x, LONG y)>& pixel);

// The premultiplied pixel of straight colour r, g, b at opacity a.
Argb Premultiplied(uint8_t a, uint8_t r, uint8_t g, uint8_t b);

// Random straight colours at random opacities, premultiplied; the same
// picture for the same seed.
Picture NoisePicture(const std::string& name, LONG width, LONG height, uint32_t seed);

// The pixel composited over white paper: c_premultiplied + 255 - a a channel.
Rgb OverWhite(Argb pixel);

}  // namespace test_support

#endif
