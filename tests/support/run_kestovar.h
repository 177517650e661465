// Runs the built kestovar as a separate process, so that a crash, a signal
// or a sanitizer report ends only that process and the test sees it. In a
// cross build it runs under the emulator.
#ifndef TESTS_SUPPORT_RUN_KESTOVAR_H
#define TESTS_SUPPORT_RUN_KESTOVAR_H

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace test_support {

// kestovar with `arguments`. Only the plugins named on the command line are
// loaded, and nothing is spooled where the test did not say: the test's
// KESTOVAR_PLUGIN_PATH, KESTOVAR_SPOOL and PROBE_TRACE are left out unless
// `options.environment` sets them.
ProgramRun RunKestovar(const std::vector<std::string>& arguments, ProgramOptions options = {});

}  // namespace test_support

#endif
