// Start-up and shut-down against a recording exec: which libraries are
// opened and closed in which order, what InitPlugin writes into the host's
// record and what it registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "frame/plugin_state.h"
#include "linux/exec/exec_layer.h"
#include "linux/libraries/standard_libraries.h"
#include "platform/exec_location.h"
#include "printing/print_command.h"
#include "tests/support/fake_host.h"
#include "tests/support/plugin_globals.h"
#include "tests/support/printer_plugin_info.h"
#include "tests/support/recording_exec.h"

namespace {

using test_support::FakeHost;
using test_support::RecordingExec;
using test_support::ScriptArgument;
using Texts = std::vector<std::string>;

// The calls InitPlugin must make, in order, as the recording exec writes them down, whether or not
// each library is there. The whole list is compared, so an extra, missing or reordered call fails
// a test, and so does a changed version number.
const Texts kOpens = {"OpenLibrary(dos.library, 39)", "OpenLibrary(utility.library, 0)",
                      "OpenLibrary(locale.library, 0)", "OpenLibrary(cairo.library, 7)"};

// Each test runs with AbsExecBase pointing at a recording exec. A test that calls InitPlugin must
// also call ClosePlugin, or the counts compared in TearDown will differ.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    exec_layer::AddStandardLibraries();
    // Counted after the standard libraries are added, so that nothing their registration leaves
    // live is taken for a leak.
    live_at_start_ = exec_layer::LiveCountsNow();
    AbsExecBase = exec_.Base();
    // Fills the record with a pattern, so that a field InitPlugin forgets cannot pass for one it
    // set to zero or null.
    std::memset(&info_, 0xA5, sizeof info_);
  }
  void TearDown() override {
    // This also runs after a failed ASSERT has left the test body before ClosePlugin; the failure
    // here may then only follow from the first one.
    EXPECT_TRUE(exec_layer::LiveCountsNow() == live_at_start_)
        << "a library or block was left open";
  }

  test_support::PluginGlobalsReset globals_;
  RecordingExec exec_;
  PluginInfo info_;
  exec_layer::LiveCounts live_at_start_;
};

TEST_F(Lifecycle, OpensTheFourLibrariesAndClosesThemInTheSameOrder) {
  ASSERT_EQ(InitPlugin(&info_, nullptr), 1);
  // SetUp sets AbsExecBase only, so SysBase must have been filled in by InitPlugin.
  EXPECT_EQ(SysBase, exec_.Base());
  EXPECT_EQ(exec_.Texts(), kOpens);
  EXPECT_NE(DOSBase, nullptr);
  EXPECT_NE(UtilityBase, nullptr);
  EXPECT_NE(LocaleBase, nullptr);
  EXPECT_NE(CairoBase, nullptr);

  // Drops the opening calls, so that the list compared below holds only what ClosePlugin did.
  exec_.ClearCalls();
  ClosePlugin();
  EXPECT_EQ(exec_.Texts(), (Texts{"CloseLibrary(dos.library)", "CloseLibrary(utility.library)",
                                  "CloseLibrary(locale.library)", "CloseLibrary(cairo.library)"}));
}

TEST_F(Lifecycle, MissingLibrariesAreSkippedAndNotClosed) {
  // `closes` is the opening order without the missing names: with dos.library and locale.library
  // missing, utility.library and then cairo.library are closed.
  const struct {
    std::vector<std::string> missing;
    Texts closes;
  } cases[] = {
      {{"dos.library", "utility.library", "locale.library", "cairo.library"}, {}},
      {{"cairo.library"},
       {"CloseLibrary(dos.library)", "CloseLibrary(utility.library)",
        "CloseLibrary(locale.library)"}},
      {{"dos.library", "locale.library"},
       {"CloseLibrary(utility.library)", "CloseLibrary(cairo.library)"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.missing));
    // Without this, library bases from the row before could still be set and hide a wrong open or
    // close.
    test_support::ResetPluginGlobals();
    RecordingExec exec;  // this case's own record
    AbsExecBase = exec.Base();
    for (const std::string& name : row.missing) exec.MissLibrary(name);

    ASSERT_EQ(InitPlugin(&info_, nullptr), 1) << "a missing library does not fail the start";
    EXPECT_EQ(exec.Texts(), kOpens) << "every library is asked for";
    exec.ClearCalls();
    ClosePlugin();
    EXPECT_EQ(exec.Texts(), row.closes);
  }
}

TEST_F(Lifecycle, WithoutHostServicesFillsTheRecordAndCallsNothing) {
  ASSERT_EQ(InitPlugin(&info_, nullptr), 1);
  // A fatal failure inside the helper only returns from the helper; the wrapper makes it end this
  // test too.
  ASSERT_NO_FATAL_FAILURE(test_support::ExpectPrinterPluginInfo(info_));
  EXPECT_EQ(KeptHostServices, nullptr);
  EXPECT_EQ(PrinterErrorCode, 0);
  EXPECT_EQ(exec_.Texts(), kOpens) << "nothing but the libraries";
  ClosePlugin();
}

TEST_F(Lifecycle, RegistersNoPrinterOnceAfterFillingTheRecordAndKeepsTheCode) {
  for (LONG code : {LONG{0}, LONG{7}, LONG{-20}, LONG{0x7FFFFFFF}}) {
    SCOPED_TRACE(code);
    test_support::ResetPluginGlobals();
    AbsExecBase = exec_.Base();
    // The round before left a filled record; without the pattern, the check during registration
    // would pass even if InitPlugin registered first and filled the record later.
    std::memset(&info_, 0xA5, sizeof info_);
    FakeHost host;
    host.SetRegistrationCode(code);
    bool record_was_filled = false;
    // The callback runs while InitPlugin is still registering, so it sees the record as it stands
    // at that moment. The flag stays false if it is never called.
    host.OnRegister([&](CONST_STRPTR) {
      // InfoWord goes first: in an untouched record it is not 2, so the test stops before strcmp
      // follows a Date pointer made of pattern bytes.
      record_was_filled = info_.InfoWord == 2 && info_.Date != nullptr &&
                          std::strcmp(info_.Date, "12.02.22") == 0 && info_.Reserved2 == 0 &&
                          info_.ExtraText != nullptr;
    });

    // The start succeeds whatever code the registration gives, negative ones included; the code is
    // only kept in PrinterErrorCode.
    ASSERT_EQ(InitPlugin(&info_, host.Services()), 1);
    EXPECT_EQ(host.Registrations(), (Texts{"No Printer!"}));
    EXPECT_TRUE(record_was_filled);
    EXPECT_EQ(PrinterErrorCode, code);
    EXPECT_EQ(KeptHostServices, host.Services());
    EXPECT_TRUE(host.ScriptCalls().empty());
    ClosePlugin();
  }
}

TEST_F(Lifecycle, InitLibraryAnswersZero) {
  ASSERT_EQ(InitPlugin(&info_, nullptr), 1);
  EXPECT_EQ(InitLibrary(), 0);
  FreeLibrary();
  ClosePlugin();
}

TEST_F(Lifecycle, PrintWithoutCairoLibraryFailsWithTheErrorCode) {
  exec_.MissLibrary("cairo.library");
  FakeHost host;
  host.SetRegistrationCode(42);
  ASSERT_EQ(InitPlugin(&info_, host.Services()), 1);
  ASSERT_EQ(CairoBase, nullptr);
  host.SetArguments({ScriptArgument::String(std::string(4, '\xFF')), ScriptArgument::Number(1),
                     ScriptArgument::Number(1), ScriptArgument::String("capture.device"),
                     ScriptArgument::Number(0)});
  // Leaves out the opening calls, so the empty list below means that PrintCommand itself asked
  // nothing of exec.
  exec_.ClearCalls();

  // 42 is the code the host gave at registration: PrintCommand returns it and pushes 0.0 for the
  // script.
  EXPECT_EQ(PrintCommand(host.State()), 42);
  EXPECT_EQ(host.Pushed(), (std::vector<double>{0.0}));
  EXPECT_TRUE(exec_.Calls().empty()) << ::testing::PrintToString(exec_.Texts());
  ClosePlugin();
}

}  // namespace
