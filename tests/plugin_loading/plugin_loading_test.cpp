// Loading plugin files: what is refused and how, what --list shows, where
// plugin files are searched for, and the order of start-up and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

struct RefusedFile {
  const char* label;
  std::string file;
  std::string reason;  // the line's text after "kestovar: FILE: "
  bool reason_is_prefix;
};

TEST(PluginLoading, RefusesABadFileWithOneLineAndExitCode2) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  const std::string not_elf = temp.Write("text.ksp", "This is a text file, not a plugin.\n");
  const std::vector<RefusedFile> cases = {
      {"missing", folder + "/missing.ksp", "No such file or directory", false},
      {"folder", folder, "not a regular file", false},
      {"not ELF", not_elf, "cannot load: ", true},
      {"no header", FIXTURE_NO_HEADER_KSP, "no plugin header found", false},
      {"header version 2", FIXTURE_HEADER_VERSION_2_KSP,
       "plugin header version 2 is not supported (this host reads version 1)", false},
      {"missing entry point", FIXTURE_MISSING_ENTRY_KSP, "entry point FreeLibrary not found",
       false},
      {"InitPlugin fails", FIXTURE_INIT_FAILS_KSP, "InitPlugin returned 0", false},
  };
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  for (const RefusedFile& c : cases) {
    SCOPED_TRACE(c.label);
    // After a good plugin, which must then be shut down again.
    const ProgramRun outcome = RunKestovar({"--plugin", PROBE_KSP, "--plugin", c.file, script});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    const std::string head = "kestovar: " + c.file + ": " + c.reason;
    ASSERT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
    if (c.reason_is_prefix) {
      EXPECT_EQ(outcome.err.substr(0, head.size()), head) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, head + "\n");
    }
  }
}

TEST(PluginLoading, ShutsDownWhatStartedBeforeARefusedFile) {
  const ProgramRun outcome =
      RunKestovar({"--plugin", PROBE_KSP, "--plugin", FIXTURE_NO_HEADER_KSP, "--list"},
                  ProgramOptions().With({"PROBE_TRACE=1"}));
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{
                "probe: InitPlugin", "probe: InitLibrary",
                std::string("kestovar: ") + FIXTURE_NO_HEADER_KSP + ": no plugin header found",
                "probe: FreeLibrary", "probe: ClosePlugin"}));
}

TEST(PluginLoading, ListShowsRecordCommandsAndConstants) {
  const ProgramRun outcome =
      RunKestovar({"--plugin", PRINTER_KSP, "--plugin", PROBE_KSP, "--list"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, std::string("plugin ") + PRINTER_KSP +
                             "\n"
                             "  name \"printer\"\n"
                             "  version 1.0\n"
                             "  date \"12.02.22\"\n"
                             "  description \"Print pictures \"\n"
                             "  author \"The printer developers\"\n"
                             "  command printer.Print\n"
                             "  constant IMGFMT_PRINTER = 5501\n"
                             "plugin " PROBE_KSP
                             "\n"
                             "  name \"probe\"\n"
                             "  version 3.14\n"
                             "  date (not set by InitPlugin)\n"
                             "  description \"Probe \\\"quoted\\\" \"\n"
                             "  author (not set by InitPlugin)\n"
                             "  command probe.Echo\n"
                             "  command probe.Harmless\n"
                             "  command probe.Seen\n"
                             "  command probe.Fail\n"
                             "  command probe.Odd\n"
                             "  command probe.Unprovided\n"
                             "  constant PROBE_HALF = 0.5\n"
                             "  constant PROBE_INFO_PREFILLED = 1\n");
}

TEST(PluginLoading, SearchesThePluginPathOrElseTheHostsFolder) {
  const std::string probe_folder = FolderOf(PROBE_KSP);
  const std::string printer_folder = FolderOf(PRINTER_KSP);
  struct Case {
    std::vector<std::string> environment;
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      {{"KESTOVAR_PLUGIN_PATH=" + probe_folder}, "plugin " + probe_folder + "/probe.ksp"},
      {{"KESTOVAR_PLUGIN_PATH=::/nonexistent-folder:" + probe_folder},
       "plugin " + probe_folder + "/probe.ksp"},
      {{}, "plugin " + printer_folder + "/printer.ksp"},
      {{"KESTOVAR_PLUGIN_PATH="}, "plugin " + printer_folder + "/printer.ksp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "no path" : c.environment[0]);
    const ProgramRun outcome = RunKestovar({"--list"}, ProgramOptions().With(c.environment));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected_line), lines.end()) << outcome.out;
  }

  const ProgramRun refused = RunKestovar(
      {"--list"},
      ProgramOptions().With({"KESTOVAR_PLUGIN_PATH=" + FolderOf(FIXTURE_INIT_FAILS_KSP)}));
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err, "kestovar: " + FolderOf(FIXTURE_INIT_FAILS_KSP) +
                             "/init_fails.ksp: InitPlugin returned 0\n");
}

TEST(PluginLoading, SaysWhereItLookedWhenItFindsNoPlugin) {
  const TempFolder empty_folder;
  const std::string& empty = empty_folder.Path();
  const TempFolder other_folder;
  const std::string& other = other_folder.Path();
  const std::string script = empty_folder.Write("script.lua", "print(printer == nil)\n");
  const ProgramRun outcome =
      RunKestovar({script}, ProgramOptions().With({"KESTOVAR_PLUGIN_PATH=" + empty + ":" + other +
                                                   ":/nonexistent-folder"}));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "true\n");
  EXPECT_EQ(outcome.err, "kestovar: no plugin files (*.ksp) in " + empty + ", " + other +
                             ", /nonexistent-folder (the folders of KESTOVAR_PLUGIN_PATH)\n");
}

TEST(PluginLoading, ShutsDownAfterTheScriptHoweverItEnds) {
  struct Case {
    const char* script;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"print('done')", 0},  {"error('failed')", 1},     {"os.exit(3)", 3},
      {"os.exit(false)", 1}, {"os.exit(true, true)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const TempFolder temp;
    const std::string script = temp.Write("script.lua", c.script);
    const ProgramRun outcome =
        RunKestovar({"--plugin", PROBE_KSP, script}, ProgramOptions().With({"PROBE_TRACE=1"}));
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    std::vector<std::string> trace;
    for (const std::string& line : Lines(outcome.err)) {
      if (line.rfind("probe: ", 0) == 0) trace.push_back(line);
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"probe: InitPlugin", "probe: InitLibrary",
                                               "probe: FreeLibrary", "probe: ClosePlugin"}));
  }
}

TEST(PluginLoading, LoadsTheSameFileOnce) {
  const ProgramRun outcome = RunKestovar({"--plugin", PROBE_KSP, "--plugin", PROBE_KSP, "--list"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(Lines(outcome.out)[0], std::string("plugin ") + PROBE_KSP);
  int plugins = 0;
  for (const std::string& line : Lines(outcome.out)) plugins += line.rfind("plugin ", 0) == 0;
  EXPECT_EQ(plugins, 1);
}

}  // namespace
}  // namespace host_test
