// Runs the built kestovar as a separate process and collects what it did.
#ifndef TESTS_HOST_HOST_RUN_H
#define TESTS_HOST_HOST_RUN_H

#include <string>
#include <vector>

namespace host_test {

struct Outcome {
  int exit_code = -1;  // -1 when it was ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// kestovar with `arguments`, in `folder` when not empty; the environment is
// the test's own without KESTOVAR_PLUGIN_PATH and PROBE_TRACE, plus
// `environment` ("NAME=value").
Outcome RunHost(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}, const std::string& folder = "");

// A fresh folder for one test, and a file in it with `content`.
std::string MakeTempFolder();
std::string WriteFile(const std::string& folder, const std::string& name,
                      const std::string& content);
std::string ReadFile(const std::string& path);

// Writes `script` to "script.lua" in a fresh folder and runs it there, so
// that messages name it "script.lua", with the printer and probe plugins.
Outcome RunScript(const std::string& script, const std::vector<std::string>& script_arguments = {});

// The text's lines.
std::vector<std::string> Lines(const std::string& text);

}  // namespace host_test

#endif
