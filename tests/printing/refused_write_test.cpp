// A write that the document's room refuses, at any place in the document,
// is a failed print: the refusal comes from the plugin's own SinkWrite (its
// room is made full for that one write) and cairo goes on as it does after
// a refused write, whether or not it carries the failure into its status.
#include <gtest/gtest.h>

#include <string>

#include "printing/memory_sink.h"
#include "printing/page_rendering.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/call_record.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/picture.h"

namespace {

using test_support::Picture;
using test_support::RecordingCairo;
using test_support::RecordingExec;

struct Outcome {
  LONG result = 0;
  size_t chunks = 0;      // the writes cairo made
  size_t refused = 0;     // of them, the ones the sink refused
  size_t opened = 0;      // OpenDevice calls
  std::string delivered;  // the one document the device took, if any
  size_t documents = 0;
};

// Prints the picture with the sink's room made full for write `refuse`
// alone (0: none), and gives back what happened.
Outcome PrintRefusing(const Picture& picture, size_t refuse, test_support::CaptureDevice& device) {
  RecordingExec exec;
  RecordingCairo cairo;
  SysBase = exec.Base();
  CairoBase = cairo.Base();
  ULONG kept_capacity = 0;
  cairo.BeforeEachStreamWrite([&](size_t number, void* closure) {
    MemorySink* sink = static_cast<MemorySink*>(closure);
    if (number == refuse) {
      kept_capacity = sink->Capacity;
      sink->Capacity = sink->Length;
    } else if (refuse != 0 && number == refuse + 1) {
      sink->Capacity = kept_capacity;
    }
  });
  const size_t before = device.Documents().size();
  Outcome outcome;
  outcome.result = PrintPicture(picture.Data(), picture.Size(), picture.width, picture.height,
                                "capture.device", 0);
  for (const test_support::StreamChunk& chunk : cairo.Chunks()) {
    ++outcome.chunks;
    if (chunk.result != CAIRO_STATUS_SUCCESS) ++outcome.refused;
  }
  outcome.opened = test_support::CountCalls(exec.Calls(), "OpenDevice");
  const auto documents = device.Documents();
  outcome.documents = documents.size() - before;
  if (outcome.documents == 1) outcome.delivered = documents.back().bytes;
  return outcome;
}

bool EndsWithEof(const std::string& document) {
  const size_t end = document.find_last_not_of("\r\n");
  return end != std::string::npos && end >= 4 && document.compare(end - 4, 5, "%%EOF") == 0;
}

class RefusedWrite : public RealPrintTest {};

TEST_F(RefusedWrite, ARefusalAnywhereInTheDocumentIsAFailedPrint) {
  for (const Picture& picture : {test_support::NoisePicture("Noise5x3", 5, 3, 53),
                                 test_support::NoisePicture("Noise64x48", 64, 48, 6448)}) {
    SCOPED_TRACE(picture.name);
    const Outcome whole = PrintRefusing(picture, 0, device_);
    ASSERT_EQ(whole.result, 1);
    ASSERT_EQ(whole.documents, 1u);
    EXPECT_EQ(whole.refused, 0u);
    EXPECT_EQ(whole.delivered.compare(0, 5, "%PDF-"), 0);
    EXPECT_TRUE(EndsWithEof(whole.delivered));
    const test_support::ProgramRun check = test_support::CheckWithQpdf(whole.delivered);
    EXPECT_TRUE(check.Succeeded()) << check.error;
    ASSERT_GT(whole.chunks, 1u);

    for (size_t refuse = 1; refuse <= whole.chunks; ++refuse) {
      SCOPED_TRACE("write " + std::to_string(refuse) + " of " + std::to_string(whole.chunks) +
                   " refused");
      const Outcome outcome = PrintRefusing(picture, refuse, device_);
      EXPECT_EQ(outcome.refused, 1u) << "the sink refused that write";
      EXPECT_EQ(outcome.result, 0);
      EXPECT_EQ(outcome.opened, 0u) << "no device is opened";
      EXPECT_EQ(outcome.documents, 0u);
    }
  }
}

}  // namespace
