// A large print under a table of address-space limits: it ends in 1 with
// one whole document stored, or in 0, "No Printer!" with none, and never in
// a signal, wherever the memory runs out (in the plugin, in cairo while it
// finishes the document, or while cairo lets go of the picture).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_kestovar.h"
#include "tests/support/temp_folder.h"

namespace robustness {
namespace {

using test_support::ProgramOptions;
using test_support::RunKestovar;

// A 12 MP picture; a limit too low to build its 48 MB string says so.
constexpr const char* kScript =
    "local w, h = 4000, 3000\n"
    "local made, pixels = pcall(string.rep, '\\255\\200\\100\\50', w * h)\n"
    "if not made then print('no picture') return end\n"
    "print(printer.Print(pixels, w, h, 'spool.device', 0))\n";

bool Limited() {
#if defined(__SANITIZE_ADDRESS__)
  return false;  // AddressSanitizer reserves terabytes of address space
#else
  // Under an emulator the limit would be the emulator's, not the host's.
  return std::string(PRINTER_PROGRAM_RUNNER).empty() && std::filesystem::exists("/usr/bin/prlimit");
#endif
}

TEST(ShortMemory, ALargePrintEndsInAResultNeverInASignal) {
  if (!Limited()) GTEST_SKIP() << "address-space limits are not meaningful in this build";
  // In MB. Around 190-230 MB cairo 1.16 used to crash while it let go of
  // the picture after a finish that had run out of memory.
  const int limits[] = {140, 170, 190, 200, 210, 220, 230, 260, 400};
  for (const int limit : limits) {
    SCOPED_TRACE(std::to_string(limit) + " MB");
    test_support::TempFolder folder;
    const std::string script = folder.Write("script.lua", kScript);
    const std::string spool = folder.File("spool");
    const test_support::ProgramRun outcome =
        RunKestovar({"--plugin", PRINTER_KSP, script},
                    ProgramOptions()
                        .In(folder.Path())
                        .With({"KESTOVAR_SPOOL=" + spool})
                        .Within(120)
                        .Under({"/usr/bin/prlimit", "--as=" + std::to_string(limit * 1000000)}));
    ASSERT_TRUE(outcome.EndedCleanly()) << outcome.Summary();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.Summary();
    std::vector<std::string> jobs;
    if (std::filesystem::exists(spool + "/unit0")) {
      for (const auto& entry : std::filesystem::directory_iterator(spool + "/unit0")) {
        jobs.push_back(entry.path().filename().string());
      }
    }
    if (outcome.out == "1\n") {
      EXPECT_EQ(jobs, std::vector<std::string>{"job-000001.pdf"});
    } else {
      EXPECT_TRUE(outcome.out == "0\tNo Printer!\n" || outcome.out == "no picture\n")
          << outcome.Summary();
      EXPECT_TRUE(jobs.empty()) << jobs.front();
    }
    if (limit == 400) {
      EXPECT_EQ(outcome.out, "1\n") << "with room to spare it prints";
    }
  }
}

}  // namespace
}  // namespace robustness
