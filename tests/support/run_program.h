// Starts a program (no shell: arguments go as they are) and collects what it
// prints and how it ended. Every program a test starts goes through here.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProgramRun {
  bool started = false;    // false: it could not be run (see `error`)
  bool timed_out = false;  // killed for running past its bound
  int exit_code = -1;      // -1 when it did not exit normally
  int signal = 0;          // the signal that ended it, or 0
  std::string out;         // standard output (and standard error, when merged)
  std::string err;         // standard error, when not merged
  std::string error;       // why it did not start, or a summary when it failed

  bool Succeeded() const { return started && !timed_out && exit_code == 0; }
  // Ended without a signal, within its bound and without a sanitizer's report.
  bool EndedCleanly() const;
  // For a failure message: how it ended and what it said.
  std::string Summary() const;
};

// Set as ProgramOptions().In(folder).With({"NAME=value"}).Within(120).
struct ProgramOptions {
  ProgramOptions() = default;            // no aggregate: a brace list must not land in `folder`
  std::string folder;                    // where it runs; empty: the test's own
  std::vector<std::string> environment;  // "NAME=value", replacing the test's NAME
  int seconds = 600;                     // killed when it runs longer
  std::vector<std::string> before;       // a command that runs it, e.g. prlimit with a limit
  bool merge_output = false;             // standard error into `out`, interleaved
  std::vector<std::string> unset;        // names taken out of the test's environment
  // Standard error on a pseudo-terminal (120 columns, bytes passed as they
  // are), read into `err` as a terminal would get them.
  bool err_on_terminal = false;

  ProgramOptions& In(std::string where) {
    folder = std::move(where);
    return *this;
  }
  ProgramOptions& With(std::vector<std::string> settings) {
    environment = std::move(settings);
    return *this;
  }
  ProgramOptions& Within(int bound) {
    seconds = bound;
    return *this;
  }
  ProgramOptions& Under(std::vector<std::string> command) {
    before = std::move(command);
    return *this;
  }
  ProgramOptions& ErrOnTerminal() {
    err_on_terminal = true;
    return *this;
  }
};

// Runs argv[0] (a path, or looked up through PATH) with the other arguments.
// A program that is not there, or not executable, is not started.
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The full path of `tool` found through PATH, or empty.
std::string FindTool(const std::string& tool);

// Runs a tool the setup installs, its two outputs merged in `out`. A tool
// that is not installed is reported as such, so that a test fails with a
// clear message instead of passing or skipping.
ProgramRun RunTool(const std::vector<std::string>& argv);

}  // namespace test_support

#endif
