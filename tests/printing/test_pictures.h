// The pictures the printing tests print: each asymmetric, so that a page
// turned or mirrored shows.
#ifndef TESTS_PRINTING_TEST_PICTURES_H
#define TESTS_PRINTING_TEST_PICTURES_H

#include <ostream>
#include <vector>

#include "tests/support/picture.h"

// 1x1; 3x2 and 17x9 with a distinct opaque colour a pixel; an alpha
// gradient; a fully transparent one; zero-byte pixels among opaque ones; and
// 8x8 random noise at random opacities.
std::vector<test_support::Picture> RoundTripPictures();

namespace test_support {
// Test output names a picture instead of dumping its bytes.
inline void PrintTo(const Picture& picture, std::ostream* out) {
  *out << picture.name;
}
}  // namespace test_support

#endif
