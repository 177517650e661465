// The one way tests start programs: what it collects and how it says a run
// ended.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace test_support {
namespace {

// The script is a single argument to -c, so redirections, $$ and ${...} in it are worked out by
// the shell, while RunProgram gets a plain argument list.
ProgramRun Shell(const std::string& script, const ProgramOptions& options = {}) {
  return RunProgram({"/bin/sh", "-c", script}, options);
}

TEST(RunProgram, CollectsEachOutputAndTheExitStatus) {
  // Exit 3 is a failure and still a clean end: Succeeded() goes by the status, EndedCleanly() does
  // not ask for zero.
  const ProgramRun run = Shell("echo out; echo err >&2; exit 3");
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
  EXPECT_TRUE(run.EndedCleanly());
}

TEST(RunProgram, MergesTheOutputsForATool) {
  ProgramOptions options;
  options.merge_output = true;
  // The order shows that both outputs went to one place; collected apart, they could not tell that
  // "two" came in the middle.
  const ProgramRun run = Shell("echo one; echo two >&2; echo three", options);
  EXPECT_TRUE(run.Succeeded()) << run.Summary();
  EXPECT_EQ(run.out, "one\ntwo\nthree\n");
  EXPECT_EQ(run.err, "");
}

TEST(RunProgram, SaysWhichSignalEndedItAndThatItDidNotEndCleanly) {
  // $$ is the shell's own process id, so the signal ends the very process that was started. It
  // never exits, hence the -1 below.
  const ProgramRun run = Shell("kill -TERM $$");
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.exit_code, -1);
  EXPECT_FALSE(run.EndedCleanly());
  EXPECT_NE(run.Summary().find("signal"), std::string::npos) << run.Summary();
}

TEST(RunProgram, ASanitizerReportIsNoCleanEnd) {
  // The text has the form of a UBSan report. By default that sanitizer reports and carries on, so
  // the status can be 0 and the error output has to decide.
  const ProgramRun run = Shell("echo 'x.c:1:2: runtime error: overflow' >&2");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.EndedCleanly());
}

TEST(RunProgram, RunsInItsFolderWithItsEnvironment) {
  const TempFolder folder;
  setenv("RUN_PROGRAM_KEPT", "kept", 1);
  setenv("RUN_PROGRAM_REPLACED", "old", 1);
  setenv("RUN_PROGRAM_GONE", "here", 1);
  ProgramOptions options = ProgramOptions().In(folder.Path()).With({"RUN_PROGRAM_REPLACED=new"});
  options.unset = {"RUN_PROGRAM_GONE"};
  // pwd -P prints the path with links resolved, which is why canonical() is applied below.
  // ${NAME-unset} gives "unset" only for a variable that is not defined; an empty one would print
  // nothing.
  const ProgramRun run =
      Shell("pwd -P; echo \"$RUN_PROGRAM_KEPT $RUN_PROGRAM_REPLACED ${RUN_PROGRAM_GONE-unset}\"",
            options);
  unsetenv("RUN_PROGRAM_KEPT");
  unsetenv("RUN_PROGRAM_REPLACED");
  unsetenv("RUN_PROGRAM_GONE");
  EXPECT_EQ(run.out, std::filesystem::canonical(folder.Path()).string() + "\nkept new unset\n")
      << run.Summary();
}

TEST(RunProgram, KillsARunPastItsBound) {
  // exec puts sleep in the shell's place, so the kill hits it directly and leaves no child holding
  // the outputs open.
  const ProgramRun run = Shell("exec sleep 60", ProgramOptions().Within(1));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_FALSE(run.EndedCleanly());
}

TEST(RunProgram, RunsUnderACommandBeforeIt) {
  // Together this runs /usr/bin/env /bin/sh -c with the script. No argument follows the script, so
  // $0 is the name sh was started by.
  const ProgramRun run =
      RunProgram({"-c", "echo \"$0\""}, ProgramOptions().Under({"/usr/bin/env", "/bin/sh"}));
  EXPECT_EQ(run.out, "/bin/sh\n") << run.Summary();
}

TEST(RunProgram, AProgramThatCannotRunSaysWhy) {
  const ProgramRun run = RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.error.find("/nonexistent/program"), std::string::npos) << run.error;
}

TEST(RunTool, AToolThatIsNotInstalledNamesItsPackage) {
  const ProgramRun run = RunTool({"no-such-tool-anywhere"});
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.error.find("is not installed"), std::string::npos) << run.error;
  EXPECT_NE(run.error.find("scripts/setup"), std::string::npos) << run.error;
}

TEST(RunTool, FindsTheToolThroughPath) {
  const ProgramRun run = RunTool({"sh", "-c", "echo found >&2"});
  EXPECT_TRUE(run.Succeeded()) << run.Summary();
  EXPECT_EQ(run.out, "found\n");
}

}  // namespace
}  // namespace test_support
