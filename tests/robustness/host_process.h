// Runs the built kestovar with the built plugin file as a separate process,
// so that a crash, a signal or a sanitizer report ends only that process
// and the test sees it.
#ifndef TESTS_ROBUSTNESS_HOST_PROCESS_H
#define TESTS_ROBUSTNESS_HOST_PROCESS_H

#include <string>
#include <vector>

namespace robustness {

struct HostOutcome {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;

  // Whether it ended without a signal and without a sanitizer's report.
  bool EndedCleanly() const;
  // For a failure message: how it ended and what it said.
  std::string Summary() const;
};

// `kestovar --plugin <printer.ksp> <script> <arguments>...` in `folder`, with
// the test's environment plus `environment` ("NAME=value"). Killed when it
// runs longer than `seconds`. `before`, when given, is a command (its first
// word a path) that runs kestovar, such as /usr/bin/prlimit with a limit.
HostOutcome RunKestovar(const std::string& script, const std::vector<std::string>& arguments,
                        const std::string& folder, const std::vector<std::string>& environment,
                        int seconds, const std::vector<std::string>& before = {});

}  // namespace robustness

#endif
