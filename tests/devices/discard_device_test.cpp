/*
 * Sends requests to discard.device and spool.device through DeviceRequest and checks the returned
 * code, io_Actual and the totals that StandardDiscardDevice() reports. Those totals carry over
 * from one request to the next, so each test calls Counts() before and after its requests and
 * compares the two. SpoolTest supplies the spool folder, in which no document may turn up in
 * either test.
 */
#include "linux/devices/discard_device.h"

#include <gtest/gtest.h>

#include <string>

#include "linux/devices/standard_devices.h"
#include "tests/devices/device_request.h"
#include "tests/devices/spool_fixture.h"

namespace {

TEST_F(SpoolTest, DiscardTakesEveryUnitAndCountsWhatItWasSent) {
  const devices::DiscardDevice::Received before = devices::StandardDiscardDevice().Counts();
  const std::string document(12345, 'x');
  // The -3 wraps to the third largest ULONG and 0x80000000 has the top bit of 32 set, so a device
  // that took the unit as signed or as a small index would fail here.
  for (ULONG unit : {ULONG{0}, ULONG{99}, static_cast<ULONG>(-3), ULONG{0x80000000}}) {
    DeviceRequest request;
    ASSERT_EQ(request.Open("discard.device", unit), 0) << unit;
    ASSERT_EQ(request.Write(document), 0);
    EXPECT_EQ(request.Std()->io_Actual, document.size());
    EXPECT_EQ(request.Write(""), 0);
    EXPECT_EQ(request.Std()->io_Actual, 0u);
    EXPECT_EQ(request.Send(CMD_READ, document), IOERR_NOCMD);
  }
  const devices::DiscardDevice::Received after = devices::StandardDiscardDevice().Counts();
  // Four units with one full write each give 4 documents and 4 * 12345 = 49380 bytes; the empty
  // writes and refused reads add nothing.
  EXPECT_EQ(after.documents - before.documents, 4u);
  EXPECT_EQ(after.bytes - before.bytes, 4u * document.size());
  EXPECT_FALSE(std::filesystem::exists(spool_));
}

// What every device here does with a request that is not a whole document,
// on an opened unit: another command is refused, a write of no bytes is no
// document, and a length without data is a bad address, never a success.
TEST_F(SpoolTest, EveryDeviceRefusesWhatIsNotAWholeDocument) {
  for (const char* device : {"spool.device", "discard.device"}) {
    SCOPED_TRACE(device);
    const devices::DiscardDevice::Received before = devices::StandardDiscardDevice().Counts();
    DeviceRequest request;
    ASSERT_EQ(request.Open(device, 0), 0);
    EXPECT_EQ(request.Send(CMD_READ, "data"), IOERR_NOCMD);
    EXPECT_EQ(request.Std()->io_Actual, 0u);
    EXPECT_EQ(request.Write(""), 0);
    EXPECT_EQ(request.Std()->io_Actual, 0u);
    // Send() takes its pointer from a string, so the fields are filled by hand to pair a length of
    // 10 with a null pointer.
    request.Std()->io_Command = CMD_WRITE;
    request.Std()->io_Length = 10;
    request.Std()->io_Data = nullptr;
    request.Std()->io_Actual = DeviceRequest::kUntouched;
    EXPECT_EQ(exec_layer::ProcessExecBase()->DoIO(reinterpret_cast<IORequest*>(request.Std())),
              IOERR_BADADDRESS);
    EXPECT_EQ(request.Std()->io_Actual, 0u);
    request.Close();
    const devices::DiscardDevice::Received after = devices::StandardDiscardDevice().Counts();
    EXPECT_EQ(after.documents, before.documents);
    EXPECT_EQ(after.bytes, before.bytes);
  }
  EXPECT_EQ(Listing(Unit()), std::vector<std::string>{});
}

}  // namespace
