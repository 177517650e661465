/*
 * Runs a Lua script given as text by writing it to a temporary folder and starting the host there,
 * and splits captured output into lines for the tests to compare.
 */
#include "tests/host/host_run.h"

#include <sstream>

namespace host_test {

ProgramRun RunScript(const std::string& script, const std::vector<std::string>& script_arguments) {
  const TempFolder folder;
  folder.Write("script.lua", script);
  std::vector<std::string> arguments = {"--plugin", PRINTER_KSP, "--plugin", PROBE_KSP,
                                        "script.lua"};
  arguments.insert(arguments.end(), script_arguments.begin(), script_arguments.end());
  return RunKestovar(arguments, ProgramOptions().In(folder.Path()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace host_test
