// A script printing through the built host and plugin file to a peer that
// misbehaves (tests/support/hostile-ipp-peer), as a printer by its URI and
// as a print server: Print fails within the bound with one line that says
// why and shows no password, and the host ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/hostile_ipp_peer.h"
#include "tests/support/run_kestovar.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

#ifndef PRINTER_KSP
#error "PRINTER_KSP must name the built printer.ksp"
#endif

namespace {

using test_support::ProgramOptions;
using test_support::ProgramRun;
using Clock = std::chrono::steady_clock;

// The bound the runs get, small so that the table stays quick.
constexpr int kBoundSeconds = 3;

constexpr const char* kScript = R"lua(
local pixels = string.rep(string.char(255, 0, 128, 255), 4)
print(printer.Print(pixels, 2, 2, "printer.device", math.tointeger(tonumber(arg[1]))))
)lua";

constexpr const char* kPastBound = "did not finish within the bound of 3 s";
constexpr const char* kUnreadable =
    "answered request after request with nothing that could be read";
constexpr const char* kTooMuch = "sent more than 16 MB, more than any answer holds";

struct Case {
  const char* mode;
  bool printer;      // by its URI (unit 1), else as the print server (unit 0)
  const char* says;  // in the one line on stderr
};

// Under qemu-user the kernel's count of the bytes a socket received
// (TCP_INFO) does not come through, so there an endless answer is ended by
// the bound rather than by its size cap: both end the call in time.
bool EndedByTheBoundHere(const Case& c) {
  return !std::string(PRINTER_PROGRAM_RUNNER).empty() && std::string(c.mode) == "endless-body";
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.mode << (c.printer ? " by URI" : " as a print server");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.printer ? "Printer_" : "Server_") + info.param.mode;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class PrintToHostilePeerTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrintToHostilePeerTest, PrintFailsWithinTheBoundWithOneLineAndNoSecret) {
  const Case& c = GetParam();
  print_peers::HostileIppPeer peer(c.mode, "user:other");
  ASSERT_NE(peer.port(), 0) << peer.Log();
  test_support::TempFolder folder;
  const std::string script = folder.Write("print.lua", kScript);
  ASSERT_FALSE(script.empty());
  ProgramOptions options =
      ProgramOptions()
          .With({"CUPS_SERVER=" + peer.address(), "HOME=" + folder.Path(),
                 "KESTOVAR_PRINTER_BOUND=" + std::to_string(kBoundSeconds),
                 "KESTOVAR_PRINTER_UNIT1=ipp://user:secret@" + peer.address() + "/ipp/print"})
          .Within(60);
  options.unset = {"LPDEST", "PRINTER", "KESTOVAR_PRINTER_UNIT0"};
  const char* unit = c.printer ? "1" : "0";
  const auto start = Clock::now();
  const ProgramRun run =
      test_support::RunKestovar({"--plugin", PRINTER_KSP, script, unit}, options);
  const auto took = Clock::now() - start;

  EXPECT_TRUE(run.EndedCleanly()) << run.error;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "0\tNo Printer!\n") << run.err;
  EXPECT_EQ(run.err.rfind(std::string("printer.device: unit ") + unit + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(EndedByTheBoundHere(c) ? kPastBound : c.says), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
  EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
  EXPECT_EQ(peer.Received().find("secret"), std::string::npos);
  // The bound, the cancel's own and the host's start.
  EXPECT_LT(took, std::chrono::seconds(kBoundSeconds + 2 + 5)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PrintToHostilePeerTest,
    ::testing::Values(
        Case{"silent", true, kPastBound}, Case{"silent", false, kPastBound},
        Case{"trickle-header", true, kPastBound}, Case{"trickle-header", false, kPastBound},
        Case{"trickle-body", true, kPastBound}, Case{"trickle-body", false, kPastBound},
        Case{"endless-header", true, kUnreadable}, Case{"endless-header", false, kUnreadable},
        Case{"junk", true, "/ipp/print is not IPP"}, Case{"junk", false, "is not IPP"},
        Case{"not-http", true, "/ipp/print is not HTTP"}, Case{"not-http", false, "is not HTTP"},
        Case{"close", true, "closed the connection without an answer"},
        Case{"close", false, "closed the connection without an answer"},
        Case{"cut", true, "was cut off part way"}, Case{"cut", false, "was cut off part way"},
        Case{"endless-body", true, kTooMuch}, Case{"endless-body", false, kTooMuch},
        Case{"auth", true, "refused the user name and password of its URI"},
        Case{"auth", false, "asks for a user name and password"}),
    CaseName);

}  // namespace
