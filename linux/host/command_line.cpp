#include "linux/host/command_line.h"

#include <cstring>

namespace host {

const char kUsage[] =
    "usage: kestovar [--plugin FILE]... SCRIPT [ARG]...\n"
    "       kestovar [--plugin FILE]... --list\n";

bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* option = argv[i];
    if (option[0] != '-' || std::strcmp(option, "-") == 0) break;
    if (std::strcmp(option, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(option, "--plugin") == 0) {
      if (i + 1 >= argc) {
        *error = "--plugin needs a file";
        return false;
      }
      line->plugin_files.push_back(argv[++i]);
    } else if (std::strncmp(option, "--plugin=", 9) == 0) {
      line->plugin_files.push_back(option + 9);
    } else if (std::strcmp(option, "--list") == 0) {
      line->list = true;
    } else if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      line->help = true;
      return true;
    } else {
      *error = std::string("unknown option ") + option;
      return false;
    }
  }
  if (line->list) {
    if (i < argc) {
      *error = "--list takes no script";
      return false;
    }
    return true;
  }
  if (i >= argc) {
    *error = "no script given";
    return false;
  }
  line->script_index = i;
  return true;
}

}  // namespace host
