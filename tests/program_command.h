// How a test starts one of the project's own programs: directly on this
// machine, under the emulator in a cross build (PRINTER_PROGRAM_RUNNER).
#ifndef TESTS_PROGRAM_COMMAND_H
#define TESTS_PROGRAM_COMMAND_H

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> command;
  std::istringstream runner(PRINTER_PROGRAM_RUNNER);
  for (std::string word; runner >> word;) command.push_back(word);
  command.push_back(program);
  return command;
}

#endif
