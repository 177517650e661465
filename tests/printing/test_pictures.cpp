/*
 * Builds the list of test pictures, the last through NoisePicture and the others from a lambda
 * over the pixel's column and row. Some tests take an entry by its index, such as 2 for the 17x9
 * picture, so the order must stay.
 */
#include "tests/printing/test_pictures.h"

using test_support::Argb;
using test_support::MakePicture;
using test_support::Picture;
using test_support::Premultiplied;

namespace {

// Keeps the low eight bits. Every value passed below already lies within 0 to 255, so none wraps.
uint8_t Byte(long value) {
  return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

std::vector<Picture> RoundTripPictures() {
  static const Argb kSix[6] = {{255, 255, 0, 0},   {255, 0, 255, 0},   {255, 0, 0, 255},
                               {255, 255, 255, 0}, {255, 0, 255, 255}, {255, 40, 40, 40}};
  return {
      MakePicture("OnePixel", 1, 1,
                  [](LONG, LONG) {
                    return Argb{255, 200, 40, 90};
                  }),
      MakePicture("SixColours3x2", 3, 2, [](LONG x, LONG y) { return kSix[y * 3 + x]; }),
      MakePicture("DistinctColours17x9", 17, 9,
                  [](LONG x, LONG y) {
                    // Red steps by 15 up to 240 and green by 28 up to 224, so no two pixels share
                    // a colour.
                    return Argb{255, Byte(x * 15), Byte(y * 28), Byte((x * 7 + y * 13) % 256)};
                  }),
      MakePicture("AlphaGradient16x6", 16, 6,
                  [](LONG x, LONG y) {
                    return Premultiplied(Byte(x * 17), Byte(y * 51), 100, Byte(255 - y * 40));
                  }),
      MakePicture("Transparent6x3", 6, 3,
                  [](LONG, LONG) {
                    return Argb{0, 0, 0, 0};
                  }),
      MakePicture("ZeroPixelsAmongColours7x5", 7, 5,
                  [](LONG x, LONG y) {
                    if ((x + y) % 2 == 0) return Argb{0, 0, 0, 0};
                    return Argb{255, Byte(x * 30), Byte(y * 50), 200};
                  }),
      test_support::NoisePicture("Noise8x8", 8, 8, 8),
  };
}
