// A picture whose every alpha byte is 255 reaches cairo as RGB24 over the
// same words. The document must be the one ARGB32 gives, byte for byte apart
// from the dates; a picture with any transparency keeps ARGB32 and its soft
// mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "linux/cairo/system_cairo_base.h"
#include "printing/page_rendering.h"
#include "tests/printing/print_fixture.h"
#include "tests/printing/test_pictures.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::Argb;
using test_support::MakePicture;
using test_support::Picture;

// A cairo write callback whose closure is the std::string to extend. It reports success for each
// chunk, so the comparison document has no limit on its room.
cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The document the plugin's cairo calls make from the picture read as
// ARGB32, as they did before opaque pictures took RGB24.
std::string Argb32Document(const Picture& picture) {
  std::vector<uint32_t> words(picture.bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const UBYTE* p = &picture.bytes[i * 4];
    // Shifting puts alpha in the top byte whatever the machine's byte order. Bytes 255, 10, 200,
    // 30 give the word 0xFF0AC81E.
    words[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  // Takes the system cairo directly and not through CairoBase, so the calls made here do not pass
  // through the plugin's globals.
  const CairoLibrary* c = cairo_layer::SystemCairoBase();
  std::string pdf;
  cairo_surface_t* document =
      c->pdf_surface_create_for_stream(&AppendTo, &pdf, picture.width, picture.height);
  // The version has to be set before anything is drawn on the document, since cairo may already
  // have written output after that.
  c->pdf_surface_restrict_to_version(document, CAIRO_PDF_VERSION_1_4);
  cairo_t* cr = c->create(document);
  c->rectangle(cr, 0.0, 0.0, picture.width, picture.height);
  // Cairo borrows these words and does not copy them, so the vector must outlive the surface. The
  // stride is width * 4 because the rows follow each other without padding.
  cairo_surface_t* image = c->image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(words.data()), CAIRO_FORMAT_ARGB32, picture.width,
      picture.height, picture.width * 4);
  cairo_pattern_t* pattern = c->pattern_create_for_surface(image);
  c->pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  c->set_source(cr, pattern);
  c->fill(cr);
  c->destroy(cr);
  // Finishing sends what cairo still holds through AppendTo, so pdf is complete only after this
  // call. The image and its words are kept until then because cairo may put off reading them.
  c->surface_finish(document);
  c->surface_destroy(document);
  c->pattern_destroy(pattern);
  c->surface_destroy(image);
  return pdf;
}

// Keeps the low eight bits, so callers may pass a wider value: 300 gives 44, and a random word
// shifted right by 8 gives its second byte.
uint8_t Byte(long value) {
  return static_cast<uint8_t>(value & 0xFF);
}

// Tests below pick pictures by index, 2 for the gradient and 6 for the small noise, so a new
// picture belongs at the end. The fixed seed makes repeated calls return the same pictures.
std::vector<Picture> OpaquePictures() {
  uint32_t state = 0x12345678u;
  auto next = [&state] {
    // A xorshift step. A state of zero would stay zero for good, so the seed must not be zero.
    // Both noise pictures draw from this one state, so their order in the list decides their
    // pixels.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::vector<Picture> pictures = {
      MakePicture("OnePixel", 1, 1,
                  [](LONG, LONG) {
                    return Argb{255, 10, 200, 30};
                  }),
      MakePicture("Flat40x30", 40, 30,
                  [](LONG, LONG) {
                    return Argb{255, 90, 120, 200};
                  }),
      MakePicture("Gradient64x48", 64, 48,
                  [](LONG x, LONG y) {
                    return Argb{255, Byte(x * 4), Byte(y * 5), Byte(255 - x * 2)};
                  }),
      MakePicture("Grey33x17", 33, 17,
                  [](LONG x, LONG y) {
                    // The sum wraps to stay in a byte: at x = 32, y = 16 it is 224 + 176 = 400,
                    // which gives 144.
                    const uint8_t v = Byte((x * 7 + y * 11) % 256);
                    return Argb{255, v, v, v};
                  }),
      MakePicture("BlackAndWhite25x25", 25, 25,
                  [](LONG x, LONG y) {
                    // Tiles three pixels wide and two high: (0, 0) is black, (3, 0) is white and
                    // (3, 2) is black again.
                    return (x / 3 + y / 2) % 2 == 0 ? Argb{255, 0, 0, 0} : Argb{255, 255, 255, 255};
                  }),
      MakePicture("Odd13x7", 13, 7,
                  [](LONG x, LONG y) {
                    return Argb{255, Byte(x * 19), Byte(y * 37), Byte(x * y)};
                  }),
      MakePicture("Noise50x40", 50, 40,
                  [&next](LONG, LONG) {
                    const uint32_t n = next();
                    return Argb{255, Byte(n), Byte(n >> 8), Byte(n >> 16)};
                  }),
      MakePicture("LargeNoise1200x900", 1200, 900,
                  [&next](LONG x, LONG) {
                    // The mask leaves four random bits in each colour's byte. Red reaches at most
                    // 1199 / 5 + 15 = 254 and blue at most 215, so neither wraps.
                    const uint32_t n = next() & 0x0F0F0Fu;
                    return Argb{255, Byte(x / 5 + (n & 15)), Byte(n >> 8), Byte(200 + (n >> 16))};
                  }),
  };
  return pictures;
}

class OpaquePicture : public RealPrintTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(OpaquePicture, GivesTheDocumentArgb32Gives) {
  const Picture& picture = GetParam();
  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                         "capture.device", 0),
            1);
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  // The two documents are made at different moments, so their dates are removed before the bytes
  // are compared.
  const std::string printed = test_support::WithoutDates(documents[0].bytes);
  const std::string expected = test_support::WithoutDates(Argb32Document(picture));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(printed.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a difference does not print two whole documents; the size
  // check before it gives a first hint.
  EXPECT_TRUE(printed == expected) << "the document differs from the one ARGB32 gives";
}

// The picture's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Pictures, OpaquePicture, ::testing::ValuesIn(OpaquePictures()),
                         [](const auto& row) { return row.param.name; });

// pdfimages -list: one row an image, its type ("image", "smask") second.
std::vector<std::string> ImageTypes(const std::string& pdf) {
  test_support::TempFolder folder;
  const std::string path = folder.Write("document.pdf", pdf);
  const test_support::ProgramRun run = test_support::RunTool({"pdfimages", "-list", path});
  EXPECT_TRUE(run.Succeeded()) << run.error;
  std::vector<std::string> types;
  std::istringstream lines(run.out);
  std::string line;
  int row = 0;
  while (std::getline(lines, line)) {
    if (row++ < 2) continue;  // the heading and its rule
    std::istringstream words(line);
    std::string page, number, type;
    // A line with fewer than three words, such as a blank one, adds nothing.
    if (words >> page >> number >> type) types.push_back(type);
  }
  return types;
}

// Opaque but for one pixel, the last, so that it lies beyond the first run
// of pixels the opacity test reads.
Picture OneTranslucentPixel() {
  const LONG width = 100, height = 50;
  return MakePicture("OneAlpha254", width, height, [=](LONG x, LONG y) {
    // The colours do not exceed the alpha of 254, because cairo's ARGB32 holds colours already
    // multiplied by alpha.
    if (x == width - 1 && y == height - 1) return Argb{254, 254, 100, 0};
    return Argb{255, Byte(x * 2), Byte(y * 5), 128};
  });
}

TEST_F(RealPrintTest, OnePixelBelowFullAlphaKeepsTheSoftMask) {
  const Picture picture = OneTranslucentPixel();
  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                         "capture.device", 0),
            1);
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  // The picture and its mask are two images in the document, hence two rows; an opaque picture
  // gives one.
  EXPECT_EQ(ImageTypes(documents[0].bytes), (std::vector<std::string>{"image", "smask"}));
  EXPECT_TRUE(test_support::WithoutDates(documents[0].bytes) ==
              test_support::WithoutDates(Argb32Document(picture)));
  const test_support::ProgramRun check = test_support::CheckWithQpdf(documents[0].bytes);
  EXPECT_TRUE(check.Succeeded()) << check.error;
}

TEST_F(RealPrintTest, AnOpaquePictureHasNoSoftMask) {
  const Picture picture = OpaquePictures()[2];
  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                         "capture.device", 0),
            1);
  EXPECT_EQ(ImageTypes(device_.Documents().at(0).bytes), (std::vector<std::string>{"image"}));
}

// The format cairo is handed for the latest print, as the recording cairo
// saw it: RGB24 (1) only where every alpha byte is 255, whether the bytes are
// read in place or converted first (from an odd address).
TEST_F(RecordedPrintTest, RgbOnlyWhereEveryAlphaIs255) {
  struct Case {
    const char* name;
    Picture picture;
    const char* format;
  };
  const Case cases[] = {
      {"opaque", OpaquePictures()[6], "1"},
      {"one pixel at 254", OneTranslucentPixel(), "0"},
      {"alpha gradient", RoundTripPictures()[3], "0"},
  };
  for (const Case& c : cases) {
    for (const size_t offset : {size_t(0), size_t(1)}) {
      SCOPED_TRACE(std::string(c.name) + (offset != 0 ? ", odd address" : ""));
      // For offset 1 the buffer is one byte longer and the pixels start at its second byte. The
      // vector's own storage is aligned, so that address is odd.
      std::vector<UBYTE> bytes(offset + c.picture.bytes.size());
      std::copy(c.picture.bytes.begin(), c.picture.bytes.end(), bytes.begin() + long(offset));
      ASSERT_EQ(PrintPicture(bytes.data() + offset, c.picture.Size(), c.picture.width,
                             c.picture.height, "capture.device", 0),
                1);
      std::string format;
      for (const auto& call : cairo_.Calls()) {
        // The recorder keeps the calls of earlier prints as well, so the loop runs to the end and
        // the last match wins. The format is the call's second argument.
        if (call.function == "image_surface_create_for_data") format = call.args.at(1);
      }
      EXPECT_EQ(format, c.format);
    }
  }
}

}  // namespace
