// Real prints with real cairo to the capture device: the device gets one
// complete PDF whose single page is the picture, one point a pixel, as
// pdfinfo, qpdf and Ghostscript read it.
#include <gtest/gtest.h>

#include <string>

#include "printing/memory_sink.h"
#include "printing/page_rendering.h"
#include "printing/print_command.h"
#include "tests/printing/print_fixture.h"
#include "tests/printing/test_pictures.h"
#include "tests/support/fake_host.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/raster_match.h"

namespace {

using test_support::Picture;

// What paper shows of each pixel may differ from the exact composition by
// rounding in cairo's and Ghostscript's alpha arithmetic.
constexpr int kTolerance = 2;

// The document is one whole PDF of one page of the picture's size, which
// shows the picture over white.
void ExpectPageShows(const std::string& pdf, const Picture& picture) {
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u) << "a PDF 1.4 header first";
  EXPECT_NE(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0), std::string::npos)
      << "the end marker last";

  const test_support::PdfInfo info = test_support::ReadPdfInfo(pdf);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 1) << info.output;
  EXPECT_EQ(info.width_points, picture.width) << info.output;
  EXPECT_EQ(info.height_points, picture.height) << info.output;

  const test_support::ProgramRun check = test_support::CheckWithQpdf(pdf);
  EXPECT_TRUE(check.Succeeded()) << check.error;

  const test_support::RasterResult page = test_support::RasterizeWithGhostscript(pdf);
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(test_support::RasterMismatch(page.raster, picture, kTolerance), "");
}

class RoundTrip : public RealPrintTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(RoundTrip, TheDeviceGetsOnePageShowingThePicture) {
  const Picture& picture = GetParam();
  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                         "capture.device", 3),
            1);
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].unit, 3u);
  ExpectPageShows(documents[0].bytes, picture);
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, ::testing::ValuesIn(RoundTripPictures()),
                         [](const auto& row) { return row.param.name; });

TEST_F(RealPrintTest, PrintCommandPrintsThePictureItWasGiven) {
  const Picture picture = RoundTripPictures()[2];  // distinct colours, 17x9
  test_support::FakeHost host;
  KeptHostServices = host.Services();
  host.SetArguments({test_support::ScriptArgument::String(
                         std::string(picture.bytes.begin(), picture.bytes.end())),
                     test_support::ScriptArgument::Number(picture.width),
                     test_support::ScriptArgument::Number(picture.height),
                     test_support::ScriptArgument::String("capture.device"),
                     test_support::ScriptArgument::Number(1)});

  ASSERT_EQ(PrintCommand(host.State()), 1);
  EXPECT_EQ(host.Pushed(), (std::vector<double>{1.0}));
  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].unit, 1u);
  ExpectPageShows(documents[0].bytes, picture);
}

// The device receives exactly what cairo wrote through SinkWrite, from the
// start of the document's room, in order.
TEST_F(RecordedPrintTest, TheDeviceGetsExactlyTheBytesCairoWrote) {
  const Picture picture = RoundTripPictures()[3];
  ASSERT_EQ(PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                         "capture.device", 0),
            1);
  EXPECT_EQ(cairo_.StreamCallback(0), &SinkWrite);
  EXPECT_EQ(cairo_.StreamClosure(0), exec_.Object("B2")) << "the sink is the second block";

  const auto chunks = cairo_.Chunks();
  ASSERT_FALSE(chunks.empty());
  for (const auto& chunk : chunks) EXPECT_EQ(chunk.result, CAIRO_STATUS_SUCCESS);
  const std::string written = cairo_.AcceptedBytes();

  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].length, written.size());
  EXPECT_TRUE(documents[0].bytes == written) << "the device got other bytes than cairo wrote";
  EXPECT_EQ(documents[0].data, exec_.Object("B1")) << "the write starts at the room's start";
}

}  // namespace
