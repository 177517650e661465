// A long session in process: the plugin started as the host starts it, then
// 1,000 prints of varied pictures to discard.device, some of which must fail
// (no such device, a string one byte short). After every print exec holds
// exactly what it held before it, and after shut-down what it held before
// the plugin started; the device got every document that was printed.
#include <gtest/gtest.h>

#include <string>

#include "frame/entry_points.h"
#include "linux/devices/discard_device.h"
#include "linux/exec/exec_device.h"
#include "linux/exec/exec_layer.h"
#include "linux/libraries/standard_libraries.h"
#include "printing/print_command.h"
#include "tests/support/fake_host.h"
#include "tests/support/picture.h"
#include "tests/support/plugin_globals.h"

namespace robustness {
namespace {

using test_support::ScriptArgument;

constexpr int kPrints = 1000;
constexpr LONG kNoPrinterCode = 1000;

// A device registered for as long as the object lives.
class Registered {
 public:
  explicit Registered(exec_layer::ExecDevice* device) : device_(device) {
    exec_layer::AddDevice(device_);
  }
  ~Registered() { exec_layer::RemoveDevice(device_->Name()); }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

 private:
  exec_layer::ExecDevice* device_;
};

TEST(EnduranceInProcess, ThousandPrintsLeaveExecAsTheyFoundIt) {
  test_support::PluginGlobalsReset globals;
  devices::DiscardDevice discard;
  const Registered registration(&discard);
  exec_layer::AddStandardLibraries();
  exec_layer::PublishAbsExecBase();
  const exec_layer::LiveCounts before_start = exec_layer::LiveCountsNow();

  test_support::FakeHost host;
  host.SetRegistrationCode(kNoPrinterCode);
  PluginInfo info{};
  ASSERT_EQ(InitPlugin(&info, host.Services()), 1);
  InitLibrary();
  const exec_layer::LiveCounts started = exec_layer::LiveCountsNow();

  int printed = 0;
  for (int n = 1; n <= kPrints; ++n) {
    const LONG width = 1 + (n * 37) % 200;
    const LONG height = 1 + (n * 91) % 200;
    const test_support::Picture picture =
        test_support::NoisePicture("print " + std::to_string(n), width, height, uint32_t(n));
    std::string pixels(picture.bytes.begin(), picture.bytes.end());
    const bool to_no_device = n % 7 == 0;
    const bool one_byte_short = n % 11 == 0;
    if (one_byte_short) pixels.pop_back();
    host.SetArguments({ScriptArgument::String(pixels), ScriptArgument::Number(width),
                       ScriptArgument::Number(height),
                       ScriptArgument::String(to_no_device ? "no-such.device" : "discard.device"),
                       ScriptArgument::Number(n % 4)});
    const bool should_print = !to_no_device && !one_byte_short;

    const LONG result = PrintCommand(host.State());

    ASSERT_EQ(result, should_print ? 1 : kNoPrinterCode) << picture.name;
    ASSERT_EQ(host.Pushed().back(), should_print ? 1.0 : 0.0) << picture.name;
    ASSERT_EQ(exec_layer::LiveCountsNow(), started) << picture.name << " left something behind";
    printed += should_print ? 1 : 0;
  }

  FreeLibrary();
  ClosePlugin();
  EXPECT_EQ(exec_layer::LiveCountsNow(), before_start);
  EXPECT_EQ(host.Pushed().size(), size_t(kPrints));
  EXPECT_EQ(discard.Counts().documents, uint64_t(printed));
}

}  // namespace
}  // namespace robustness
