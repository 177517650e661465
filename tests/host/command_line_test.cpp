// kestovar's own options: statements given with -e, --version and --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

// The statements and the script share one set of globals: the first sets x to 1, the second makes
// y 2, and the script prints both. The third finds printer.Print, so the plugin is loaded before
// the statements run.
TEST(CommandLine, StatementsRunInTheirOrderBeforeTheScript) {
  const TempFolder temp;
  const std::string script =
      temp.Write("script.lua", "print('script', x, y, arg[0], select('#', ...), ...)\n");
  // A statement may follow -e as the next argument or be joined to it, as in "-ey = x + 1". What
  // comes after the script's name goes to the script, which counts one argument, "one".
  const ProgramRun outcome =
      RunKestovar({"--plugin", PRINTER_KSP, "-e", "x = 1 print('first', x)", "-ey = x + 1", "-e",
                   "print(type(printer.Print), y)", script, "one"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "first\t1\nfunction\t2\nscript\t1\t2\t" + script + "\t1\tone\n");
}

TEST(CommandLine, StatementsAloneRunWithoutAScript) {
  const ProgramRun outcome =
      RunKestovar({"--plugin", PROBE_KSP, "-e", "print(PROBE_HALF, arg[0], arg[-1], #arg)"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_code, 0);
  // As lua sets arg without a script: everything at negative indices.
  EXPECT_EQ(outcome.out, "0.5\tnil\tprint(PROBE_HALF, arg[0], arg[-1], #arg)\t0\n");
}

// One statement fails when run, the other when compiled. "before" is printed in both cases, so a
// syntax error in a later statement does not keep the earlier ones from running.
TEST(CommandLine, AFailingStatementEndsTheRunBeforeTheScript) {
  const TempFolder temp;
  const std::string script = temp.Write("script.lua", "print('the script ran')\n");
  struct Case {
    const char* statement;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"error('stop here')", "kestovar: (command line):1: stop here\nstack traceback:"},
      {"x = = 1", "kestovar: (command line):1: unexpected symbol near '='"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const ProgramRun outcome =
        RunKestovar({"--plugin", PROBE_KSP, "-e", "print('before')", "-e", c.statement, script});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "before\n");
    // rfind with position 0 matches only at the start, so the rest of a traceback may vary.
    EXPECT_EQ(outcome.err.rfind(c.says, 0), 0u) << outcome.err;
  }
}

TEST(CommandLine, OptionsThatCannotRunAreUsageErrorsSaidInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // The literal with \x07 is split because b, a and d are hex digits and would be read as part of
  // the escape. The last name is 202 bytes long, of which the first 60 are shown: two dashes and
  // 58 of the x's.
  const std::vector<Case> cases = {
      {{"-e"}, "kestovar: -e needs a statement\n"},
      {{"--list", "-e", "print(1)"}, "kestovar: --list takes no script or statement\n"},
      // An unknown option is shown escaped and cut, never as it came.
      {{"--\x1b[2J\x07"
        "bad"},
       "kestovar: unknown option --\\x1B[2J\\x07bad\n"},
      {{"--" + std::string(200, 'x')},
       "kestovar: unknown option --" + std::string(58, 'x') + "... (202 bytes)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ProgramRun outcome = RunKestovar(c.arguments);
    // Usage errors exit with 2, which sets them apart from the 1 of a statement that fails.
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind(c.says, 0), 0u) << outcome.err;
  }
}

// Neither option loads a plugin: they answer even when the plugin named
// would fail to start.
TEST(CommandLine, VersionAndHelpAnswerWithoutLoadingPlugins) {
  const ProgramRun version = RunKestovar({"--plugin", FIXTURE_INIT_FAILS_KSP, "--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.err, "");
  int major = 0, minor = 0, lua_major = 0, lua_minor = 0, lua_release = 0;
  char after = 0;
  // %c does not skip white space, so the sixth conversion reads the very character after the
  // closing bracket, checked below to be the newline.
  EXPECT_EQ(std::sscanf(version.out.c_str(), "kestovar %d.%d (Lua %d.%d.%d)%c", &major, &minor,
                        &lua_major, &lua_minor, &lua_release, &after),
            6)
      << version.out;
  // 5 * 10 + 4 is 54: Lua 5.4, in whichever release.
  EXPECT_EQ(lua_major * 10 + lua_minor, 54) << version.out;
  EXPECT_EQ(after, '\n') << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;

  const ProgramRun help = RunKestovar({"--plugin", FIXTURE_INIT_FAILS_KSP, "--help"});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: kestovar", 0), 0u) << help.out;
}

// The names of the settings the host and its devices read: in each file of
// linux/ that calls getenv, the string literals that are a KESTOVAR_ name
// (or its "NAME=" in a message).
std::set<std::string> SettingsInTheSources() {
  std::set<std::string> names;
  // The quote is part of the search, so a name in a comment or in the middle of a literal is not
  // taken.
  const std::string opening = "\"KESTOVAR_";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LINUX_SOURCES_DIR)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (text.find("getenv(") == std::string::npos) continue;
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
      const size_t start = at + 1;
      size_t end = start;
      // The cast is needed because isupper is undefined for negative char values. The name ends at
      // the first character that is neither a capital nor an underscore, so a setting with a digit
      // in its name would not be collected.
      while (end < text.size() &&
             (std::isupper(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        ++end;
      }
      const size_t close = text[end] == '=' ? end + 1 : end;
      // The literal must close right after the name or its "=": "KESTOVAR_SPOOL" and
      // "KESTOVAR_SPOOL=" both give KESTOVAR_SPOOL, while a bare "KESTOVAR_" prefix or a name
      // followed by other text is passed over.
      if (close < text.size() && text[close] == '"' && text[end - 1] != '_') {
        names.insert(text.substr(start, end - start));
      }
    }
  }
  return names;
}

// The devices the host has, as it lists them for a name it does not know.
std::vector<std::string> DevicesTheHostHas() {
  // The doubled backslashes leave the escapes to Lua, which turns them into four zero bytes. The
  // device name is one the host cannot know, so its error message lists those it has.
  const ProgramRun outcome =
      RunScript("print(printer.Print('\\0\\0\\0\\0', 1, 1, 'no-such.device', 0))");
  const std::string opening = "devices here: ";
  const size_t start = outcome.err.find(opening);
  const size_t end = outcome.err.find(')', start);
  std::vector<std::string> devices;
  // If the message has another form the list stays empty, and the caller's check on its size fails
  // rather than substr throwing.
  if (start == std::string::npos || end == std::string::npos) return devices;
  std::istringstream list(outcome.err.substr(start + opening.size(), end - start - opening.size()));
  for (std::string name; std::getline(list, name, ',');) {
    // The split at commas leaves a space before the later names, which is cut off here.
    devices.push_back(name.substr(name.find_first_not_of(' ')));
  }
  return devices;
}

// The settings are read from the sources and the devices from a running host, so one that is added
// without a line in the help fails this test.
TEST(CommandLine, HelpListsTheOptionsTheSettingsAndTheDevices) {
  const ProgramRun help = RunKestovar({"--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  for (const char* option :
       {" - ", "-e STATEMENT", "--plugin FILE", "--list", "--version", "--help", "CUPS_SERVER"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << " is missing:\n" << help.out;
  }
  const std::set<std::string> settings = SettingsInTheSources();
  // Guards the loop below, which would pass without checking anything if the scan found no names.
  EXPECT_GE(settings.size(), 4u);  // the plugin path, the spool, a printer unit, the bound
  for (const std::string& setting : settings) {
    EXPECT_NE(help.out.find(setting), std::string::npos) << setting << " is missing:\n" << help.out;
  }
  const std::vector<std::string> devices = DevicesTheHostHas();
  // spool.device and discard.device, and printer.device where it is built
  // (not in the 32-bit PowerPC build).
  EXPECT_GE(devices.size(), 2u);
  // Two spaces before the name and one after it make sure that it stands as an entry of its own,
  // not as part of a longer word.
  for (const std::string& device : devices) {
    EXPECT_NE(help.out.find("  " + device + " "), std::string::npos) << device << " is missing:\n"
                                                                     << help.out;
  }
}

}  // namespace
}  // namespace host_test
