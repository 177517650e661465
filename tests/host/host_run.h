// The host tests' ways of running kestovar: a command line, or a script of
// the test's own with the printer and probe plugins.
#ifndef TESTS_HOST_HOST_RUN_H
#define TESTS_HOST_HOST_RUN_H

#include <string>
#include <vector>

#include "tests/support/run_kestovar.h"
#include "tests/support/temp_folder.h"

namespace host_test {

using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::RunKestovar;
using test_support::TempFolder;

// Writes `script` to "script.lua" in a fresh folder and runs it there, so
// that messages name it "script.lua", with the printer and probe plugins.
ProgramRun RunScript(const std::string& script,
                     const std::vector<std::string>& script_arguments = {});

// The text's lines.
std::vector<std::string> Lines(const std::string& text);

}  // namespace host_test

#endif
