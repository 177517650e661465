/*
 * Joins the kestovar command and the test's arguments and runs them through RunProgram, cut off
 * from the test's own kestovar settings.
 */
#include "tests/support/run_kestovar.h"

#include "tests/program_command.h"

namespace test_support {

ProgramRun RunKestovar(const std::vector<std::string>& arguments, ProgramOptions options) {
  std::vector<std::string> command = ProgramCommand(KESTOVAR_BINARY);
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Affects inherited variables alone: ChildEnvironment adds options.environment after dropping
  // these.
  options.unset.insert(options.unset.end(),
                       {"KESTOVAR_PLUGIN_PATH", "KESTOVAR_SPOOL", "PROBE_TRACE"});
  return RunProgram(command, options);
}

}  // namespace test_support
