/*
 * Turns argv into a CommandLine and holds the fixed texts for usage, help and version.
 * ParseCommandLine reads options from the left until the first argument that is not one, then
 * decides from what was collected whether a script is required. It prints nothing: failures come
 * back as a message in error, and the caller acts on the flags.
 */
#include "linux/host/command_line.h"

#include <lua.h>

#include <cstring>

#include "linux/terminal/shown_text.h"

#ifndef KESTOVAR_VERSION
#error "KESTOVAR_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace host {

// Adding an option means changing this text, kHelp and the chain in ParseCommandLine together,
// since nothing ties them to each other.
const char kUsage[] =
    "usage: kestovar [--plugin FILE]... [-e STATEMENT]... SCRIPT [ARG]...\n"
    "       kestovar [--plugin FILE]... --list | --help | --version\n";

const char kHelp[] =
    "usage: kestovar [--plugin FILE]... [-e STATEMENT]... SCRIPT [ARG]...\n"
    "       kestovar [--plugin FILE]... -e STATEMENT...\n"
    "       kestovar [--plugin FILE]... --list\n"
    "Runs a Lua 5.4 script with the plugins that extend it; arg and ... as lua\n"
    "sets them.\n"
    "\n"
    "  SCRIPT          the script's file; - reads it from standard input\n"
    "  -e STATEMENT    runs STATEMENT first (as lua -e); may be given more than once\n"
    "  --plugin FILE   loads FILE instead of searching (may be given more than once)\n"
    "  --list          shows the loaded plugins: record, commands, constants\n"
    "  --              ends the options\n"
    "  --help          this text\n"
    "  --version       the host's version\n"
    "\n"
    "Settings (environment variables):\n"
    "  KESTOVAR_PLUGIN_PATH    folders (colon separated) holding the *.ksp plugins;\n"
    "                          default: the folder of kestovar itself, then\n"
    "                          ../lib/kestovar/plugins beside it\n"
    "  KESTOVAR_SPOOL          where spool.device stores documents (default ./spool)\n"
    "  KESTOVAR_PRINTER_UNITN  what printer.device unit N prints to: a queue of the\n"
    "                          print server, or an ipp:// or ipps:// printer URI\n"
    "                          (unit 0 default: the print server's default queue)\n"
    "  KESTOVAR_PRINTER_BOUND  SECONDS[,KIB_PER_SECOND] bounding a print to a\n"
    "                          printer (default 60,256)\n"
    "  KESTOVAR_PRINTER_OPTIONS  job options for every printer.device unit, as\n"
    "                          lp -o takes them (media=iso_a4_210x297mm copies=2)\n"
    "  KESTOVAR_PRINTER_UNITN_OPTIONS  the same for unit N, over those\n"
    "  KESTOVAR_PICTURE_MAX_PIXELS  the most pixels picture.Load reads\n"
    "                          (default 178956970, at most 268435456)\n"
    "  CUPS_SERVER             the print server, HOST:PORT (read by libcups)\n"
    "\n"
    "Devices a script prints to (name, unit):\n"
    "  spool.device N      stores each document as $KESTOVAR_SPOOL/unitN/job-NNNNNN.pdf\n"
    "  printer.device N    one job on the printer KESTOVAR_PRINTER_UNITN names\n"
    "  discard.device any  takes each document and keeps nothing\n"
    "\n"
    "Exit codes: 0 done, 1 the script failed, 2 usage, a plugin file or an\n"
    "unreadable script.\n";

namespace {

// An unknown option is shown cut to this many bytes, so that a hostile
// argument cannot fill the terminal.
constexpr size_t kShownOptionBytes = 60;

}  // namespace

std::string VersionLine() {
  // Adjacent literals are joined by the compiler, so KESTOVAR_VERSION has to be defined as a
  // quoted string.
  return "kestovar " KESTOVAR_VERSION " (" LUA_RELEASE ")\n";
}

// Options are stored as they are met, so after a false return line may already hold those that
// came before the error.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* option = argv[i];
    // A lone "-" names standard input as the script, so it ends the options just as a file name
    // does. An empty argument ends them too.
    if (option[0] != '-' || std::strcmp(option, "-") == 0) break;
    if (std::strcmp(option, "--") == 0) {
      // Steps past "--" so that i is at the script, whose name may then begin with a dash.
      ++i;
      break;
    }
    if (std::strcmp(option, "--plugin") == 0) {
      if (i + 1 >= argc) {
        *error = "--plugin needs a file";
        return false;
      }
      // The increment consumes the value, so the loop does not read it as an option, even when it
      // starts with a dash.
      line->plugin_files.push_back(argv[++i]);
    } else if (std::strncmp(option, "--plugin=", 9) == 0) {
      // 9 is the length of "--plugin=", so "--plugin=a.ksp" stores "a.ksp".
      line->plugin_files.push_back(option + 9);
    } else if (std::strcmp(option, "-e") == 0) {
      if (i + 1 >= argc) {
        *error = "-e needs a statement";
        return false;
      }
      line->statements.push_back(argv[++i]);
    } else if (std::strncmp(option, "-e", 2) == 0) {
      // Reached only when the exact "-e" above did not match, so at least one character follows.
      line->statements.push_back(option + 2);  // -eSTATEMENT, as lua takes it
    } else if (std::strcmp(option, "--list") == 0) {
      line->list = true;
    } else if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      line->help = true;
      // Returns at once: arguments after --help are not examined, while an error before it has
      // already been reported. --version below works the same way.
      return true;
    } else if (std::strcmp(option, "--version") == 0 || std::strcmp(option, "-v") == 0) {
      line->version = true;
      return true;
    } else {
      *error = "unknown option " + terminal::ShownText(option, kShownOptionBytes);
      return false;
    }
  }
  // Checked after the loop, so --list and -e conflict in either order, while --plugin may stand on
  // both sides of --list.
  if (line->list) {
    if (i < argc || !line->statements.empty()) {
      *error = "--list takes no script or statement";
      return false;
    }
    return true;
  }
  if (i >= argc) {
    // Statements alone are a complete request; script_index stays 0, which cannot be mistaken for
    // a script because argv[0] is the program.
    if (!line->statements.empty()) return true;
    *error = "no script given";
    return false;
  }
  // For "kestovar -e x=1 a.lua b" the loop stops at i = 3, so a.lua is the script and argv[4] is
  // its first argument. Dashed arguments after the script are left for it.
  line->script_index = i;
  return true;
}

}  // namespace host
