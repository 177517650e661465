// Runs a command line tool (no shell: arguments go as they are) and captures
// what it prints. A tool that is not installed is reported as such, so that
// a test fails with a clear message instead of passing or skipping.
#ifndef TESTS_SUPPORT_RUN_TOOL_H
#define TESTS_SUPPORT_RUN_TOOL_H

#include <string>
#include <vector>

namespace test_support {

struct ToolResult {
  bool started = false;  // false: the tool is missing or could not be run
  int exit_code = -1;    // the exit status, or -1 when it did not exit normally
  std::string output;    // standard output and standard error, interleaved
  std::string error;     // why it did not start, or a summary when it failed

  bool Succeeded() const { return started && exit_code == 0; }
};

// The full path of `tool` found through PATH, or empty.
std::string FindTool(const std::string& tool);

// Runs argv[0] (looked up through PATH) with the other arguments.
ToolResult RunTool(const std::vector<std::string>& argv);

}  // namespace test_support

#endif
