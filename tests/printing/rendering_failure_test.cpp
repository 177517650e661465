// PrintPicture when a part fails, by injection through the recording exec
// and cairo: what it still does, what it sends, and that it frees all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "printing/page_rendering.h"
#include "printing/pixel_order.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/call_record.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/picture.h"

namespace {

using test_support::CallRecord;
using test_support::FindCall;
using test_support::Picture;
using test_support::RecordingCairo;
using test_support::RecordingExec;

// Fifteen pixels, 60 bytes: small enough to print many times over, once for each injected failure.
Picture SmallPicture() {
  return test_support::NoisePicture("Noise5x3", 5, 3, 53);
}

LONG Print(const Picture& picture) {
  return PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                      "capture.device", 0);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Every block exec handed out was given back, each once.
void ExpectEveryBlockFreed(const RecordingExec& exec) {
  const auto calls = exec.Calls();
  std::vector<std::string> made, freed;
  for (const CallRecord& call : calls) {
    // A failed allocation leaves nothing to free, and FreeVec of null is harmless in exec, so both
    // are left out of the count.
    if (call.function == "AllocVec" && call.result != "null") made.push_back(call.result);
    if (call.function == "FreeVec" && call.args[0] != "null") freed.push_back(call.args[0]);
  }
  // Blocks need not be freed in the order they were made, so the lists are sorted. Duplicates stay
  // in, so a block freed twice makes the lists differ just as a leaked one does.
  std::sort(made.begin(), made.end());
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(made, freed);
}

// Every cairo object made was destroyed, each once.
void ExpectEveryCairoObjectDestroyed(const RecordingCairo& cairo) {
  std::vector<std::string> made, destroyed;
  for (const CallRecord& call : cairo.Calls()) {
    // Both kinds of surface go through surface_destroy, so four creating functions face three
    // destroying ones.
    const bool makes = call.function == "pdf_surface_create_for_stream" ||
                       call.function == "image_surface_create_for_data" ||
                       call.function == "pattern_create_for_surface" || call.function == "create";
    if (makes && call.result != "null") made.push_back(call.result);
    const bool destroys = call.function == "surface_destroy" ||
                          call.function == "pattern_destroy" || call.function == "destroy";
    // Unlike FreeVec above, a destroy of null is kept in the list: it has no partner among the
    // made objects and fails the comparison.
    if (destroys) destroyed.push_back(call.args[0]);
  }
  std::sort(made.begin(), made.end());
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(made, destroyed);
}

// Finds the first call with exactly this text. Callers compare numbers from the cairo list with
// numbers from the exec list, so both recorders have to number their calls from one shared
// sequence.
uint64_t SequenceOf(const std::vector<CallRecord>& calls, const std::string& text) {
  for (const CallRecord& call : calls) {
    if (call.Text() == text) return call.sequence;
  }
  ADD_FAILURE() << "no call " << text;
  // Reached only after the failure has been recorded; the 0 merely lets the caller go on.
  return 0;
}

class RenderingFailure : public RecordedPrintTest {};

TEST_F(RenderingFailure, ASuccessfulPrintFinishesTheDocumentFirstAndFreesAfterTheWrite) {
  ASSERT_EQ(Print(SmallPicture()), 1);
  const auto cairo = cairo_.Calls();
  const auto exec = exec_.Calls();
  // The names carry the recorder's own numbering, so pdf1, image1, pattern1 and R1 are the first
  // objects of their kinds in this print.
  const uint64_t finished = SequenceOf(cairo, "surface_finish(pdf1)");
  const uint64_t document_destroyed = SequenceOf(cairo, "surface_destroy(pdf1)");
  const uint64_t opened = SequenceOf(exec, "OpenDevice(capture.device, 0, R1, 0)");
  const uint64_t written = SequenceOf(exec, "DoIO(R1)");
  const uint64_t pattern_destroyed = SequenceOf(cairo, "pattern_destroy(pattern1)");
  const uint64_t image_destroyed = SequenceOf(cairo, "surface_destroy(image1)");
  EXPECT_LT(finished, document_destroyed);
  EXPECT_LT(document_destroyed, opened) << "the document is complete before the device opens";
  EXPECT_LT(written, pattern_destroyed) << "the picture's pattern lives until the write is done";
  EXPECT_LT(pattern_destroyed, image_destroyed) << "the pattern goes before its surface";
  EXPECT_EQ(device_.Documents().size(), 1u);
  ExpectEveryBlockFreed(exec_);
  ExpectEveryCairoObjectDestroyed(cairo_);
}

TEST_F(RenderingFailure, EachFailedAllocationGivesZeroBeforeCairoIsCalled) {
  // The blocks of a print: the document's room, the sink and, where the
  // picture's bytes are not cairo's native words in place, the converted
  // copy. Bytes off a word boundary need the copy on every machine.
  const Picture picture = SmallPicture();
  // One spare byte in front: the picture is copied to index 1 and passed from there, so its
  // address is off the word boundary.
  std::vector<UBYTE> off_boundary(picture.bytes.size() + 1);
  std::copy(picture.bytes.begin(), picture.bytes.end(), off_boundary.begin() + 1);
  const struct {
    const char* name;
    const UBYTE* bytes;
    size_t blocks;
  } cases[] = {
      {"on a word boundary", picture.Data(), PICTURE_BYTES_ARE_NATIVE_ARGB32 ? 2u : 3u},
      {"off a word boundary", off_boundary.data() + 1, 3},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    {
      // A print without failures comes first and confirms the number of blocks. If PrintPicture
      // gains an allocation this count fails, and row.blocks has to grow for the loop below to
      // cover it.
      RecordingExec exec;
      SysBase = exec.Base();
      CairoBase = cairo_layer::SystemCairoBase();
      ASSERT_EQ(PrintPicture(row.bytes, picture.Size(), picture.width, picture.height,
                             "capture.device", 0),
                1);
      EXPECT_EQ(test_support::CountCalls(exec.Calls(), "AllocVec"), row.blocks);
    }
    // Counts from 1, as FailAllocVec does, and makes a different allocation of the print fail each
    // time.
    for (size_t failing = 1; failing <= row.blocks; ++failing) {
      SCOPED_TRACE("AllocVec " + std::to_string(failing) + " fails");
      RecordingExec exec;
      RecordingCairo cairo;
      SysBase = exec.Base();
      // A recording cairo here, unlike the run above, because the test must show that no cairo
      // call was made.
      CairoBase = cairo.Base();
      exec.FailAllocVec(failing);
      const size_t documents_before = device_.Documents().size();

      EXPECT_EQ(PrintPicture(row.bytes, picture.Size(), picture.width, picture.height,
                             "capture.device", 0),
                0);
      // The failing call is also the last one, so nothing more is allocated after a failure, and
      // the blocks made before it are still freed.
      EXPECT_EQ(test_support::CountCalls(exec.Calls(), "AllocVec"), failing) << "stops there";
      EXPECT_TRUE(cairo.Calls().empty()) << ::testing::PrintToString(cairo.Texts());
      EXPECT_EQ(test_support::CountCalls(exec.Calls(), "OpenDevice"), 0u);
      EXPECT_EQ(device_.Documents().size(), documents_before);
      ExpectEveryBlockFreed(exec);
    }
  }
}

// A missing context is not treated as a failed print: the result is 1, and the document surface
// alone yields an empty page of the right size.
TEST_F(RenderingFailure, WithoutAContextABlankPageIsStillFinishedAndSent) {
  cairo_.FailCreate();
  EXPECT_EQ(Print(SmallPicture()), 1);
  const auto functions = cairo_.Functions();
  // These calls need a context, or serve to fill one. The status and destroy calls belong here
  // too, as there is no context to ask or to release.
  for (const char* never :
       {"rectangle", "image_surface_create_for_data", "pattern_create_for_surface",
        "pattern_set_extend", "set_source", "fill", "status", "destroy", "pattern_destroy"}) {
    EXPECT_FALSE(Contains(functions, never)) << never;
  }
  EXPECT_EQ(cairo_.Texts("surface_finish"), (std::vector<std::string>{"surface_finish(pdf1)"}));
  EXPECT_EQ(cairo_.Texts("surface_destroy"), (std::vector<std::string>{"surface_destroy(pdf1)"}));

  const auto documents = device_.Documents();
  ASSERT_EQ(documents.size(), 1u);
  const test_support::PdfInfo info = test_support::ReadPdfInfo(documents[0].bytes);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 1);
  // One point a pixel, so the 5 x 3 picture gives a page of 5 x 3 points even with nothing drawn
  // on it.
  EXPECT_EQ(info.width_points, 5);
  EXPECT_EQ(info.height_points, 3);
  const test_support::ProgramRun check = test_support::CheckWithQpdf(documents[0].bytes);
  EXPECT_TRUE(check.Succeeded()) << check.error;
  ExpectEveryBlockFreed(exec_);
}

TEST_F(RenderingFailure, AFailedCairoStatusSendsNothing) {
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the row's
    // recorder as its argument.
    void (*inject)(RecordingCairo&);
  } cases[] = {
      {"drawing status", [](RecordingCairo& c) { c.ForceContextStatus(CAIRO_STATUS_NO_MEMORY); }},
      {"document status",
       [](RecordingCairo& c) { c.ForceSurfaceStatus(CAIRO_STATUS_WRITE_ERROR); }},
      {"cairo's first write fails", [](RecordingCairo& c) { c.FailStreamWritesFrom(1); }},
      {"a later write fails", [](RecordingCairo& c) { c.FailStreamWritesFrom(2); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // An injected failure stays with its recorder, so each row gets new ones and does not inherit
    // the failure before it.
    RecordingExec exec;
    RecordingCairo cairo;
    SysBase = exec.Base();
    CairoBase = cairo.Base();
    row.inject(cairo);

    EXPECT_EQ(Print(SmallPicture()), 0);
    EXPECT_EQ(test_support::CountCalls(exec.Calls(), "OpenDevice"), 0u);
    // The device is shared by the rows, so this also shows that no earlier row reached it.
    EXPECT_TRUE(device_.Events().empty());
    ExpectEveryBlockFreed(exec);
    ExpectEveryCairoObjectDestroyed(cairo);
  }
}

TEST_F(RenderingFailure, AFailedDeviceGivesZeroAndFreesEverything) {
  device_.FailWrites(IOERR_BADLENGTH);
  EXPECT_EQ(Print(SmallPicture()), 0);
  // A failed write is still listed among the writes, so a count of one shows the print was sent
  // once and not tried again.
  EXPECT_EQ(device_.Writes().size(), 1u);
  ExpectEveryBlockFreed(exec_);
  ExpectEveryCairoObjectDestroyed(cairo_);
}

}  // namespace
