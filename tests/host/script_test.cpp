// Running scripts: what they see of the plugins, of their arguments, of a
// command's results and of their own mistakes.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

TEST(Scripts, SeePluginTablesCommandsAndConstants) {
  // math.type tells the integer 5501 from the float 5501.0, and the comparison with require shows
  // that the global and the loaded module are the same table.
  const ProgramRun outcome = RunScript(
      "print(type(printer), IMGFMT_PRINTER, type(printer.Print), math.type(IMGFMT_PRINTER))\n"
      "print(PROBE_HALF, require('printer') == printer, type(picture and picture.Load))\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_code, 0);
#if defined(PRINTER_PICTURE_FILES)
  // The script asks for `picture and picture.Load`, so without the module it prints "nil" instead
  // of failing on an index of nil.
  const char* picture = "function";
#else
  const char* picture = "nil";  // a build without the picture module
#endif
  EXPECT_EQ(outcome.out,
            std::string("table\t5501\tfunction\tinteger\n0.5\ttrue\t") + picture + "\n");
}

TEST(Scripts, GetArgAsTheLuaInterpreterSetsItAndTheirArgumentsAsDots) {
  const TempFolder temp;
  // The script's name is arg[0], and what stands before it on the command line counts down from
  // there: "--" is -1, the plugin file -2, --plugin -3 and the program itself -4. The empty last
  // argument must survive, so #arg is 3 and the final line ends with a tab.
  const std::string script = temp.Write("args.lua",
                                        "for i = -4, #arg do print(i, arg[i]) end\n"
                                        "print(select('#', ...), ...)\n");
  const ProgramRun outcome =
      RunKestovar({"--plugin", PROBE_KSP, "--", script, "one", "two words", ""});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, std::string("-4\t") + KESTOVAR_BINARY +
                             "\n-3\t--plugin\n-2\t" PROBE_KSP "\n-1\t--\n0\t" + script +
                             "\n1\tone\n2\ttwo words\n3\t\n3\tone\ttwo words\t\n");
}

TEST(Scripts, ReceiveWhatACommandPushedAndTheTextOfItsErrorCode) {
  struct Case {
    const char* call;
    const char* printed;
  };
  // One pixel takes four bytes, so the three-byte string cannot be printed. Echo's results show
  // how arguments arrive: 'a\0b' has length 3, so a zero byte does not end it, and 12 arrives as
  // the text "12", of length 2 and first byte 49, while ' 0x10 ' arrives as the number 16.
  const std::vector<Case> cases = {
      {"printer.Print(string.rep('\\255', 3), 1, 1, 'discard.device', 0)", "0\tNo Printer!"},
      {"printer.Print(12, '1', '1', 5, 0)", "0\tNo Printer!"},  // numbers and numeric strings
      {"probe.Fail()", "0\tProbe failed"},
      {"probe.Odd()", "7\t8"},  // neither 1 nor a registered code: the pushed values alone
      {"probe.Echo('abc', 2.5)", "3\t2.5\t97"},
      {"probe.Echo('a\\0b', -7)", "3\t-7\t97"},
      {"probe.Echo(12, ' 0x10 ')", "2\t16\t49"},
      {"probe.Echo('', 1e300)", "0\t1e+300\t-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const ProgramRun outcome = RunScript(std::string("print(") + c.call + ")\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, std::string(c.printed) + "\n");
  }
}

TEST(Scripts, GetTheUsualArgumentErrorAfterTheCommandReturned) {
  struct Case {
    const char* call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"printer.Print(nil, 1, 1, 'spool.device', 0)",
       "bad argument #1 to 'Print' (string expected, got nil)"},
      {"printer.Print('', 'x', 1, 'spool.device', 0)",
       "bad argument #2 to 'Print' (number expected, got string)"},
      {"printer.Print('', 1, 1, {}, 0)", "bad argument #4 to 'Print' (string expected, got table)"},
      {"printer.Print('', 1, 1, 'spool.device')",
       "bad argument #5 to 'Print' (number expected, got no value)"},
      {"printer.Print()", "bad argument #1 to 'Print' (string expected, got no value)"},
      {"probe.Echo(true, {})", "bad argument #1 to 'Echo' (string expected, got boolean)"},
      // A picture that would print: the bad unit alone stops it, silently.
      {"printer.Print(string.rep('\\255', 4), 1, 1, 'spool.device', 'x')",
       "bad argument #5 to 'Print' (number expected, got string)"},
  };
  // Each call runs twice: uncaught, where it ends the script with exit code 1, and under pcall,
  // where the script goes on and nothing reaches the error output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const ProgramRun outcome = RunScript(std::string("local results = ") + c.call + "\n");
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    // Only the first line is compared, since a traceback may follow it.
    EXPECT_EQ(Lines(outcome.err).at(0), std::string("kestovar: ") + "script.lua:1: " + c.message)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("OpenDevice"), std::string::npos) << outcome.err;
    const ProgramRun caught =
        RunScript(std::string("print(pcall(function() return ") + c.call + " end))\n");
    EXPECT_EQ(caught.exit_code, 0) << caught.err;
    EXPECT_EQ(caught.err, "");
    EXPECT_NE(caught.out.find(c.message), std::string::npos) << caught.out;
  }
}

// A device name from the script is shown cut, and on one line.
TEST(Scripts, AHugeDeviceNameIsShownCut) {
  // The name is one newline and 10 * 1024 * 1024 = 10485760 letters, 10485761 bytes in all. The
  // message shows its first 300 bytes, the newline written as \n and 299 letters, then the full
  // length.
  const ProgramRun outcome = RunScript(
      "print(printer.Print(string.rep('\\255', 4), 1, 1, '\\n' .. string.rep('x', 10 * 1024 * "
      "1024), 0))\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err.substr(0, 2000);
  EXPECT_EQ(outcome.out, "0\tNo Printer!\n");
  const std::string line = "OpenDevice: no device named '\\n" + std::string(299, 'x') +
                           "... (10485761 bytes)' (devices here: ";
  EXPECT_EQ(outcome.err.rfind(line, 0), 0u) << outcome.err.substr(0, 2000);
  EXPECT_LT(outcome.err.size(), 1000u);
  // The first newline is also the last character, so the message is exactly one line.
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1);
}

// A bad string argument is fetched as null with a length of 0, a bad number
// as 0, as the host's services promise.
TEST(Scripts, BadArgumentsFetchHarmlessValues) {
  // pcall calls the function directly, so Lua has no name from a call site and the message uses
  // the full 'probe.Harmless'. The failed call returns only its error, so Seen is called
  // afterwards to tell what was fetched.
  const ProgramRun outcome = RunScript(
      "print(pcall(probe.Harmless, nil, {}))\n"
      "print(probe.Seen())\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "false\tbad argument #1 to 'probe.Harmless' (string expected, got nil)\n0\t0\t1\n");
}

TEST(Scripts, ErrorsEndWithTheMessageAndATraceback) {
  struct Case {
    const char* script;
    std::vector<std::string> first_lines;
  };
  // The expected lines are only the start of the output. A table without __tostring is described
  // by its type, one with it by the text it returns, and a syntax error ends with exit code 1 just
  // as a runtime error does.
  const std::vector<Case> cases = {
      {"local function f() error('boom') end\nf()\n",
       {"kestovar: script.lua:1: boom", "stack traceback:"}},
      {"error({})\n", {"kestovar: (error object is a table value)", "stack traceback:"}},
      {"error(setmetatable({}, {__tostring = function() return 'told' end}))\n",
       {"kestovar: told"}},
      {"local x = = 1\n", {"kestovar: script.lua:1: unexpected symbol near '='"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProgramRun outcome = RunScript(c.script);
    EXPECT_EQ(outcome.exit_code, 1);
    std::vector<std::string> lines = Lines(outcome.err);
    // Stops here when there are too few lines, as the loop below indexes them.
    ASSERT_GE(lines.size(), c.first_lines.size()) << outcome.err;
    for (size_t i = 0; i < c.first_lines.size(); ++i) {
      EXPECT_EQ(lines[i], c.first_lines[i]);
    }
  }
}

TEST(Scripts, UsageErrorsAndAnUnreadableScriptEndWithExitCode2) {
  // In turn: no script at all, an option without its value, an unknown option, and --list together
  // with a script.
  const std::vector<std::vector<std::string>> usage_errors = {
      {}, {"--plugin"}, {"--bogus", "x.lua"}, {"--list", "x.lua"}};
  for (const auto& arguments : usage_errors) {
    SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments[0]);
    const ProgramRun outcome = RunKestovar(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_NE(
        outcome.err.find("usage: kestovar [--plugin FILE]... [-e STATEMENT]... SCRIPT [ARG]..."),
        std::string::npos)
        << outcome.err;
  }
  const TempFolder temp;
  const std::string missing = temp.File("missing.lua");
  // Exit code 2 means that the script never started; an error in the script itself gives 1.
  const ProgramRun outcome = RunKestovar({"--plugin", PROBE_KSP, missing});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.err, "kestovar: cannot open " + missing + ": No such file or directory\n");
}

TEST(Scripts, AnUnprovidedServiceStopsTheProcessNamingTheEntry) {
  const ProgramRun outcome = RunScript("probe.Unprovided()\n");
  // The process ends by abort, so the signal is checked and not an exit code. The message must
  // have been written before that.
  EXPECT_EQ(outcome.signal, SIGABRT);
  EXPECT_NE(outcome.err.find("kestovar: plugin called ScriptServices entry 12, which this host "
                             "does not provide\n"),
            std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace host_test
