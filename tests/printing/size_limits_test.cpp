// Sizes PrintPicture cannot print give 0 before anything is allocated or
// cairo is called; a pixel string longer than the picture is read no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "printing/page_rendering.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/picture.h"

namespace {

class SizeLimits : public RecordedPrintTest {
 protected:
  // Prints `width` x `height` from `bytes` of which `claimed` may be read,
  // and checks that nothing at all was done.
  void ExpectRefused(const UBYTE* bytes, ULONG claimed, LONG width, LONG height) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " +
                 std::to_string(claimed) + " bytes");
    const size_t allocations = exec_layer::AllocationsSoFar();
    EXPECT_EQ(PrintPicture(bytes, claimed, width, height, "capture.device", 0), 0);
    EXPECT_TRUE(exec_.Calls().empty()) << ::testing::PrintToString(exec_.Texts());
    EXPECT_TRUE(cairo_.Calls().empty()) << ::testing::PrintToString(cairo_.Texts());
    EXPECT_EQ(exec_layer::AllocationsSoFar(), allocations);
    EXPECT_TRUE(device_.Events().empty());
  }
};

TEST_F(SizeLimits, SidesOutOfRangeAreRefused) {
  // Claimed readable bytes are generous: only the sides decide.
  const UBYTE pixels[16] = {};
  const struct {
    LONG width, height;
  } cases[] = {
      {0, 1},     {1, 0},     {0, 0},         {-1, 4},        {4, -1}, {-2147483647 - 1, 1},
      {32768, 1}, {1, 32768}, {32768, 32768}, {2147483647, 1}};
  for (const auto& row : cases) ExpectRefused(pixels, 0xFFFFFFFFu, row.width, row.height);
}

TEST_F(SizeLimits, ARoomBeyondFourGigabytesIsRefused) {
  // w*h*5 + 16 KiB must fit in 32 bits. Claimed bytes cover w*h*4, so that
  // the room alone decides; the picture is never read.
  const UBYTE pixels[16] = {};
  ExpectRefused(pixels, 0xFFFFFFFFu, 30000, 30000);
  ExpectRefused(pixels, 0xFFFFFFFFu, 29309, 29309);  // the smallest square beyond
  ExpectRefused(pixels, 0xFFFFFFFFu, 32767, 32767);
}

TEST_F(SizeLimits, TheLargestRoomThatFitsIsAskedForExactly) {
  // 29308 x 29309 pixels: a room of 858988172 * 5 + 16384 = 4294957244 bytes.
  // The allocation is made to fail, so nothing is read or drawn.
  const UBYTE pixels[16] = {};
  exec_.FailAllocVec(1);
  EXPECT_EQ(PrintPicture(pixels, 0xFFFFFFFFu, 29308, 29309, "capture.device", 0), 0);
  EXPECT_EQ(exec_.Texts(), (std::vector<std::string>{"AllocVec(4294957244, MEMF_CLEAR)"}));
  EXPECT_TRUE(cairo_.Calls().empty());
}

TEST_F(SizeLimits, APixelStringOneByteShortIsRefusedUnread) {
  for (const auto& [width, height] : {std::pair<LONG, LONG>{1, 1}, {3, 2}, {17, 9}}) {
    const ULONG short_length = ULONG(width * height * 4 - 1);
    // Exactly that many bytes, so that the address checker sees a read past them.
    auto* bytes = static_cast<UBYTE*>(std::malloc(short_length));
    std::memset(bytes, 0x80, short_length);
    ExpectRefused(bytes, short_length, width, height);
    std::free(bytes);
  }
}

TEST_F(SizeLimits, NullPointersAreRefused) {
  const UBYTE pixels[4] = {255, 1, 2, 3};
  ExpectRefused(nullptr, 4, 1, 1);
  EXPECT_EQ(PrintPicture(pixels, 4, 1, 1, nullptr, 0), 0);
  EXPECT_TRUE(exec_.Calls().empty());
  EXPECT_TRUE(cairo_.Calls().empty());
}

TEST_F(RealPrintTest, ALongerPixelStringPrintsTheSameDocument) {
  const test_support::Picture picture = test_support::NoisePicture("Noise9x4", 9, 4, 94);
  std::vector<UBYTE> longer = picture.bytes;
  longer.insert(longer.end(), 11, 0xFF);  // not a whole pixel, and not premultiplied

  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), 9, 4, "capture.device", 0), 1);
  ASSERT_EQ(PrintPicture(longer.data(), ULONG(longer.size()), 9, 4, "capture.device", 0), 1);
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].length, documents[1].length);
  EXPECT_TRUE(test_support::WithoutDates(documents[0].bytes) ==
              test_support::WithoutDates(documents[1].bytes));
}

TEST_F(RealPrintTest, PixelsOffAWordBoundaryPrintTheSameDocument) {
  const test_support::Picture picture = test_support::NoisePicture("Noise5x7", 5, 7, 57);
  std::vector<UBYTE> off_boundary(picture.bytes.size() + 1);
  std::copy(picture.bytes.begin(), picture.bytes.end(), off_boundary.begin() + 1);

  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), 5, 7, "capture.device", 0), 1);
  ASSERT_EQ(PrintPicture(off_boundary.data() + 1, picture.Size(), 5, 7, "capture.device", 0), 1);
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_TRUE(test_support::WithoutDates(documents[0].bytes) ==
              test_support::WithoutDates(documents[1].bytes));
}

}  // namespace
