// What the command line asks for:
//   kestovar [--plugin FILE]... SCRIPT [ARG]...
//   kestovar [--plugin FILE]... --list
//   kestovar --help
// Options come before the script; "--" ends them; "-" as the script reads
// it from standard input, as lua does.
#ifndef LINUX_HOST_COMMAND_LINE_H
#define LINUX_HOST_COMMAND_LINE_H

#include <string>
#include <vector>

namespace host {

struct CommandLine {
  std::vector<std::string> plugin_files;  // empty: search for them
  bool list = false;
  bool help = false;
  int script_index = 0;  // argv index of the script; 0 with --list
};

// False with `error` set when the command line is not usable.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

extern const char kUsage[];

}  // namespace host

#endif
