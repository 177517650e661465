// The host's module `job`, as a script sees it. What the names become on
// print servers and printers is in tests/devices/print_job_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

// Name returns the name in force after the call: without an argument it only reads, and an
// explicit nil restores the script's file name. The number 42 is kept as a string, which is why
// math.type gives nil for it.
TEST(JobModule, NamesTheJobsAndGoesBackToTheScriptsFileName) {
  const ProgramRun outcome = RunScript(
      "print(job.Name())\n"
      "print(job.Name('holiday photo.jpg'))\n"
      "print(job.Name())\n"
      "print(job.Name(nil))\n"
      "print(job.Name(42), math.type(job.Name()))\n"
      "print(require('job') == job)\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            "script.lua\nholiday photo.jpg\nholiday photo.jpg\nscript.lua\n42\tnil\ntrue\n");
}

TEST(JobModule, RefusesWhatIsNoName) {
  struct Case {
    const char* call;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"job.Name({})", "bad argument #1 to 'Name' (string expected, got table)"},
      {"job.Name('')", "bad argument #1 to 'Name' (the name is empty)"},
      {"job.Name(false)", "bad argument #1 to 'Name' (string expected, got boolean)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The whole call stays on the script's first line, so each message starts with
    // "script.lua:1:". The last print shows that a refused name leaves the current one unchanged.
    const ProgramRun outcome = RunScript(std::string("local ok, why = pcall(function() return ") +
                                         c.call + " end)\nprint(ok, why)\nprint(job.Name())\n");
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string("false\tscript.lua:1: ") + c.says + "\nscript.lua\n");
  }
}

}  // namespace
}  // namespace host_test
