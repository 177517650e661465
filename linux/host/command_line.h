// What the command line asks for:
//   kestovar [--plugin FILE]... [-e STATEMENT]... SCRIPT [ARG]...
//   kestovar [--plugin FILE]... -e STATEMENT... (no script)
//   kestovar [--plugin FILE]... --list
//   kestovar --help | --version
// Options come before the script; "--" ends them; "-" as the script reads
// it from standard input, as lua does. Statements run in their order before
// the script, as lua -e runs them.
#ifndef LINUX_HOST_COMMAND_LINE_H
#define LINUX_HOST_COMMAND_LINE_H

#include <string>
#include <vector>

namespace host {

struct CommandLine {
  std::vector<std::string> plugin_files;  // empty: search for them
  std::vector<std::string> statements;    // from -e, in their order
  bool list = false;
  bool help = false;
  bool version = false;
  int script_index = 0;  // argv index of the script; 0: none (--list, or statements alone)
};

// False with `error` set when the command line is not usable.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

// The two lines shown after a usage error.
extern const char kUsage[];

// --help: the usage, the options, the settings (environment variables) the
// host and its devices read, and the devices.
extern const char kHelp[];

// --version: one line naming the host's version and its Lua.
std::string VersionLine();

}  // namespace host

#endif
