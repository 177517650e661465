// WriteToDevice against the recording exec and the capture device: the exec
// calls on every path, what the device saw, and that nothing stays open.
#include "printing/device_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printing/print_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Any bytes would serve here: the tests compare content, length and address, and do not parse the
// text.
const std::string kDocument = "%PDF-1.4\nnot really a document\n%%EOF\n";
// Points into kDocument itself, so repeated calls give one address and a test can tell the
// caller's bytes from a copy by comparing pointers.
const UBYTE* Data() {
  return reinterpret_cast<const UBYTE*>(kDocument.data());
}
ULONG Length() {
  return static_cast<ULONG>(kDocument.size());
}

// The size comes from sizeof because a structure's size depends on the build's pointer width and
// packing. P1 is the recorder's name for the first port.
std::string CreateRequest() {
  return "CreateIORequest(P1, " + std::to_string(sizeof(PrinterIORequest)) + ")";
}

class DeviceOutput : public RecordedPrintTest {};

TEST_F(DeviceOutput, WritesOnceAndClosesAndFreesInOrder) {
  EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 2), 1);
  EXPECT_EQ(exec_.Texts(),
            (Texts{"CreateMsgPort()", CreateRequest(), "OpenDevice(capture.device, 2, R1, 0)",
                   "DoIO(R1)", "CloseDevice(R1)", "DeleteIORequest(R1)", "DeleteMsgPort(P1)"}));
  // The 3 is CMD_WRITE, so the device saw a single write between open and close and no other
  // command.
  EXPECT_EQ(device_.EventTexts(), (Texts{"Open(2)", "BeginIO(3)", "Close"}));
  const auto writes = device_.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].command, CMD_WRITE);
  EXPECT_EQ(writes[0].length, Length());
  EXPECT_EQ(writes[0].data, Data()) << "the caller's bytes, not a copy";
  EXPECT_EQ(writes[0].bytes, kDocument);
  EXPECT_EQ(writes[0].unit, 2u);
}

// A null pointer or a zero length is enough by itself: the result is 0 before even the message
// port is made.
TEST_F(DeviceOutput, NoDataMakesNoCall) {
  EXPECT_EQ(WriteToDevice(nullptr, Length(), "capture.device", 0), 0);
  EXPECT_EQ(WriteToDevice(Data(), 0, "capture.device", 0), 0);
  EXPECT_TRUE(exec_.Calls().empty()) << ::testing::PrintToString(exec_.Texts());
  EXPECT_TRUE(device_.Events().empty());
}

TEST_F(DeviceOutput, WithoutAPortNothingMore) {
  exec_.FailCreateMsgPort();
  EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 0), 0);
  EXPECT_EQ(exec_.Texts(), (Texts{"CreateMsgPort()"}));
}

// Cleanup follows what was made. The port exists and is deleted; there is no request, so neither
// OpenDevice nor DeleteIORequest may appear.
TEST_F(DeviceOutput, WithoutARequestOnlyThePortIsDeleted) {
  exec_.FailCreateIORequest();
  EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 0), 0);
  EXPECT_EQ(exec_.Texts(), (Texts{"CreateMsgPort()", CreateRequest(), "DeleteMsgPort(P1)"}));
  EXPECT_TRUE(device_.Events().empty());
}

TEST_F(DeviceOutput, AFailedOpenSendsNothingAndFreesBoth) {
  const Texts expected = {"CreateMsgPort()", CreateRequest(),
                          "OpenDevice(capture.device, 0, R1, 0)", "DeleteIORequest(R1)",
                          "DeleteMsgPort(P1)"};
  // One negative and one positive code, because a check for a single sign would take the other
  // code for an open device.
  for (BYTE code : {BYTE{-1}, BYTE{5}}) {
    SCOPED_TRACE(int(code));
    {
      SCOPED_TRACE("code forced by exec");
      test_support::RecordingExec exec;
      // SysBase must point at the new recorder before the call. A new recorder starts its names
      // over, so both runs match the same R1 and P1.
      SysBase = exec.Base();
      exec.ForceOpenDeviceCode(code);
      EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 0), 0);
      EXPECT_EQ(exec.Texts(), expected);
    }
    {
      SCOPED_TRACE("code answered by the device");
      test_support::RecordingExec exec;
      SysBase = exec.Base();
      device_.RefuseOpen(code);
      EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 0), 0);
      EXPECT_EQ(exec.Texts(), expected);
      // The device outlives this block. Without lifting the refusal, the next code's first run
      // would be refused by the device too and would no longer test exec's forced code alone.
      device_.RefuseOpen(0);
    }
  }
  EXPECT_TRUE(device_.Writes().empty());
}

TEST_F(DeviceOutput, AnUnknownDeviceFailsTheOpen) {
  EXPECT_EQ(WriteToDevice(Data(), Length(), "nothing.device", 0), 0);
  EXPECT_EQ(exec_.Texts(),
            (Texts{"CreateMsgPort()", CreateRequest(), "OpenDevice(nothing.device, 0, R1, 0)",
                   "DeleteIORequest(R1)", "DeleteMsgPort(P1)"}));
}

// A print the device lost must not be reported as printed.
TEST_F(DeviceOutput, AFailedWriteIsNotAPrintButIsClosedAndFreed) {
  // A negative exec error, a positive one and the lowest BYTE value: success is zero alone, not
  // one side of zero.
  for (BYTE error : {BYTE{IOERR_BADLENGTH}, BYTE{1}, BYTE{-128}}) {
    SCOPED_TRACE(int(error));
    test_support::RecordingExec exec;
    SysBase = exec.Base();
    device_.FailWrites(error);
    EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", 0), 0);
    // The unit was opened, so CloseDevice must follow although DoIO failed, and must come before
    // the request it uses is deleted.
    EXPECT_EQ(exec.Texts(),
              (Texts{"CreateMsgPort()", CreateRequest(), "OpenDevice(capture.device, 0, R1, 0)",
                     "DoIO(R1)", "CloseDevice(R1)", "DeleteIORequest(R1)", "DeleteMsgPort(P1)"}));
  }
  EXPECT_TRUE(device_.Documents().empty());
}

TEST_F(DeviceOutput, ANegativeUnitReachesOpenDeviceAsTheSameWord) {
  // The signed unit goes through as the same 32 bits read unsigned: -1 becomes 4294967295 and the
  // lowest LONG becomes 2147483648, while 2147483647 stays as it is.
  const struct {
    LONG unit;
    const char* word;
  } cases[] = {{-1, "4294967295"}, {-2147483647 - 1, "2147483648"}, {2147483647, "2147483647"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.unit);
    test_support::RecordingExec exec;
    SysBase = exec.Base();
    EXPECT_EQ(WriteToDevice(Data(), Length(), "capture.device", row.unit), 1);
    EXPECT_EQ(exec.Texts("OpenDevice"),
              (Texts{std::string("OpenDevice(capture.device, ") + row.word + ", R1, 0)"}));
    // The device gathers documents over the rows, so the last one belongs to this row.
    EXPECT_EQ(device_.Documents().back().unit, static_cast<ULONG>(row.unit));
  }
}

}  // namespace
