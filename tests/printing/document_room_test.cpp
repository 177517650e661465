// The room PrintPicture makes for the document (five bytes a pixel and a
// fixed 16 KiB): the documents of the test pictures, noisy ones above all,
// fit in it. The largest overhead over five bytes a pixel is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "printing/page_rendering.h"
#include "tests/printing/print_fixture.h"
#include "tests/printing/test_pictures.h"
#include "tests/support/pdf_tools.h"

namespace {

using test_support::NoisePicture;
using test_support::Picture;

class DocumentRoom : public RealPrintTest {
 protected:
  // The document's length, or 0 when the print failed or the document is
  // not whole (no end-of-file mark last). A room too small for a document
  // fails here, at whichever write it runs out.
  size_t PrintedLength(const Picture& picture) {
    const size_t before = device_.Documents().size();
    if (PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                     "capture.device", 0) != 1) {
      return 0;
    }
    const auto documents = device_.Documents();
    if (documents.size() != before + 1) return 0;
    const std::string& bytes = documents.back().bytes;
    const size_t end = bytes.find_last_not_of("\r\n");
    if (end == std::string::npos || end < 4 || bytes.compare(end - 4, 5, "%%EOF") != 0) return 0;
    return bytes.size();
  }
};

// Five bytes a pixel alone could not hold these: cairo's fixed part does
// not fit in 5 or 320 bytes.
TEST_F(DocumentRoom, SmallNoisyPicturesFit) {
  for (const Picture& picture :
       {NoisePicture("Noise1x1", 1, 1, 1), NoisePicture("Noise8x8", 8, 8, 64)}) {
    SCOPED_TRACE(picture.name);
    const size_t length = PrintedLength(picture);
    ASSERT_NE(length, 0u) << "not printed";
    EXPECT_GT(length, size_t(picture.width) * size_t(picture.height) * 5);
  }
}

TEST_F(DocumentRoom, ALargeNoisyPictureFits) {
  const Picture picture = NoisePicture("Noise600x400", 600, 400, 600400);
  const size_t length = PrintedLength(picture);
  ASSERT_NE(length, 0u) << "not printed";
  const test_support::PdfInfo info = test_support::ReadPdfInfo(device_.Documents().back().bytes);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.width_points, 600);
  EXPECT_EQ(info.height_points, 400);
}

// Measures, and reports in the test output, how far cairo's documents go
// beyond five bytes a pixel; the room's fixed part must cover the most.
TEST_F(DocumentRoom, FixedOverheadIsWithinTheRoom) {
  std::vector<Picture> pictures = RoundTripPictures();
  for (const auto& [w, h] :
       {std::pair<LONG, LONG>{1, 1}, {2, 2}, {31, 7}, {64, 64}, {100, 100}, {600, 400}}) {
    pictures.push_back(NoisePicture("Noise" + std::to_string(w) + "x" + std::to_string(h), w, h,
                                    uint32_t(w * 1000 + h)));
  }
  pictures.push_back(test_support::MakePicture("Opaque100x100", 100, 100, [](LONG x, LONG y) {
    return test_support::Argb{255, uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y)};
  }));

  long long largest = 0;
  std::string largest_of;
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const size_t length = PrintedLength(picture);
    ASSERT_NE(length, 0u) << "not printed";
    const long long overhead =
        static_cast<long long>(length) - 5LL * picture.width * picture.height;
    std::printf("[ room     ] %-26s %6zu bytes, %+lld over 5 bytes a pixel\n", picture.name.c_str(),
                length, overhead);
    if (overhead > largest) {
      largest = overhead;
      largest_of = picture.name;
    }
  }
  std::printf("[ room     ] largest fixed overhead: %lld bytes (%s); room's fixed part %u\n",
              largest, largest_of.c_str(), DOCUMENT_FIXED_ROOM);
  RecordProperty("largest_fixed_overhead", std::to_string(largest));
  EXPECT_LE(largest, static_cast<long long>(DOCUMENT_FIXED_ROOM));
}

}  // namespace
