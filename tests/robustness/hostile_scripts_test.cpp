// Scripts that hand Print whatever they like, each run by its own kestovar
// process with spool.device in a fresh folder. Each must end cleanly: with
// the print's result, with 0, "No Printer!", or with Lua's usual argument
// error, and never with a signal or a sanitizer's report. A document lands
// in the spool only where the case says, and nowhere outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_kestovar.h"
#include "tests/support/temp_folder.h"

namespace robustness {
namespace {

using test_support::ProgramOptions;
using test_support::RunKestovar;

struct Case {
  const char* name;
  const char* script;  // run after the prelude below
  const char* out;     // what it prints; null: it ends with an argument error
  int bad_argument;    // that error's argument number
  const char* stored;  // the spool folder that gets the one document, or null
};

// The case's name alone in test names and messages.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

constexpr const char* kPrinted = "1\n";
constexpr const char* kNoPrinter = "0\tNo Printer!\n";

// `good` is a 2x2 picture; `P` prints what Print returns.
constexpr const char* kPrelude =
    "local good = string.rep(string.char(255, 200, 40, 0), 4)\n"
    "local function P(...) print(printer.Print(...)) end\n";

const Case kCases[] = {
    // Wrong types, argument by argument. Numbers stand for strings and
    // numeric strings for numbers, as Lua converts them.
    {"PixelsNil", "P(nil, 2, 2, 'spool.device', 0)", nullptr, 1, nullptr},
    {"PixelsTable", "P({}, 2, 2, 'spool.device', 0)", nullptr, 1, nullptr},
    {"PixelsFunction", "P(print, 2, 2, 'spool.device', 0)", nullptr, 1, nullptr},
    {"PixelsBoolean", "P(true, 2, 2, 'spool.device', 0)", nullptr, 1, nullptr},
    {"PixelsNumberOfFourDigits", "P(1234, 1, 1, 'spool.device', 0)", kPrinted, 0, "unit0"},
    {"PixelsNumberTooShort", "P(12, 1, 1, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthNil", "P(good, nil, 2, 'spool.device', 0)", nullptr, 2, nullptr},
    {"WidthTable", "P(good, {}, 2, 'spool.device', 0)", nullptr, 2, nullptr},
    {"WidthFunction", "P(good, print, 2, 'spool.device', 0)", nullptr, 2, nullptr},
    {"WidthBoolean", "P(good, false, 2, 'spool.device', 0)", nullptr, 2, nullptr},
    {"WidthText", "P(good, 'two', 2, 'spool.device', 0)", nullptr, 2, nullptr},
    {"WidthNumericText", "P(good, '2', 2, 'spool.device', 0)", kPrinted, 0, "unit0"},
    {"HeightNil", "P(good, 2, nil, 'spool.device', 0)", nullptr, 3, nullptr},
    {"HeightTable", "P(good, 2, {}, 'spool.device', 0)", nullptr, 3, nullptr},
    {"HeightBoolean", "P(good, 2, true, 'spool.device', 0)", nullptr, 3, nullptr},
    {"HeightHexText", "P(good, 2, '0x2', 'spool.device', 0)", kPrinted, 0, "unit0"},
    {"DeviceNil", "P(good, 2, 2, nil, 0)", nullptr, 4, nullptr},
    {"DeviceTable", "P(good, 2, 2, {}, 0)", nullptr, 4, nullptr},
    {"DeviceFunction", "P(good, 2, 2, print, 0)", nullptr, 4, nullptr},
    {"DeviceBoolean", "P(good, 2, 2, true, 0)", nullptr, 4, nullptr},
    {"DeviceNumber", "P(good, 2, 2, 5, 0)", kNoPrinter, 0, nullptr},
    // A bad unit is fetched as 0, which is a unit, but the host opens no
    // device while a command has a bad argument: nothing is printed.
    {"UnitNil", "P(good, 2, 2, 'spool.device', nil)", nullptr, 5, nullptr},
    {"UnitTable", "P(good, 2, 2, 'spool.device', {})", nullptr, 5, nullptr},
    {"UnitBoolean", "P(good, 2, 2, 'spool.device', true)", nullptr, 5, nullptr},
    {"UnitText", "P(good, 2, 2, 'spool.device', 'zero')", nullptr, 5, nullptr},
    {"UnitNumericText", "P(good, 2, 2, 'spool.device', '3')", kPrinted, 0, "unit3"},
    // Too few and too many arguments.
    {"NoArguments", "P()", nullptr, 1, nullptr},
    {"OnlyPixels", "P(good)", nullptr, 2, nullptr},
    {"NoHeight", "P(good, 2)", nullptr, 3, nullptr},
    {"NoDevice", "P(good, 2, 2)", nullptr, 4, nullptr},
    {"NoUnitToDiscard", "P(good, 2, 2, 'discard.device')", nullptr, 5, nullptr},
    {"NoUnitToSpool", "P(good, 2, 2, 'spool.device')", nullptr, 5, nullptr},
    {"BadUnitThenAGoodCall",
     "pcall(printer.Print, good, 2, 2, 'spool.device', {})\nP(good, 2, 2, 'spool.device', 0)",
     kPrinted, 0, "unit0"},
    {"ExtraArguments", "P(good, 2, 2, 'spool.device', 0, 'extra', {}, nil)", kPrinted, 0, "unit0"},
    {"CalledAsMethod", "print(printer:Print(good, 2, 2, 'spool.device', 0))", nullptr, 0, nullptr},
    // Device names that are paths or near misses: no such device.
    {"DeviceParentPath", "P(good, 2, 2, '../spool.device', 0)", kNoPrinter, 0, nullptr},
    {"DeviceDevNull", "P(good, 2, 2, '/dev/null', 0)", kNoPrinter, 0, nullptr},
    {"DeviceThroughParent", "P(good, 2, 2, 'spool.device/../x', 0)", kNoPrinter, 0, nullptr},
    {"DeviceDotSlash", "P(good, 2, 2, './spool.device', 0)", kNoPrinter, 0, nullptr},
    {"DeviceUpperCase", "P(good, 2, 2, 'SPOOL.DEVICE', 0)", kNoPrinter, 0, nullptr},
    {"DeviceTrailingSpace", "P(good, 2, 2, 'spool.device ', 0)", kNoPrinter, 0, nullptr},
    {"DeviceEmpty", "P(good, 2, 2, '', 0)", kNoPrinter, 0, nullptr},
    {"DeviceLongName", "P(good, 2, 2, string.rep('x', 100000), 0)", kNoPrinter, 0, nullptr},
    // The plugin reads the name as a C string: what follows a NUL is not seen.
    {"DeviceNameWithNul", "P(good, 2, 2, 'spool.device\\0/../../x', 0)", kPrinted, 0, "unit0"},
    // Sizes: too many pixels, strings one byte short, NaN and infinities.
    {"TwoToThe31Pixels", "P('short', 65536, 32768, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"LargestSidesShortString", "P('x', 32767, 32767, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"OneByteShortOfAPage", "P(string.rep('\\255', 4095), 1024, 1, 'spool.device', 0)", kNoPrinter,
     0, nullptr},
    {"ExactlyAPage", "P(string.rep('\\255', 4096), 1024, 1, 'spool.device', 0)", kPrinted, 0,
     "unit0"},
    {"OneByteShortOfTwoPages", "P(string.rep('\\255', 8191), 64, 32, 'spool.device', 0)",
     kNoPrinter, 0, nullptr},
    {"WidthNaN", "P(good, 0/0, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"HeightInfinite", "P(good, 2, math.huge, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthMinusInfinite", "P(good, -math.huge, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthNegative", "P(good, -2, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthZero", "P(good, 0, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthHalf", "P(good, 0.5, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthFraction", "P(good, 2.9, 2, 'spool.device', 0)", kPrinted, 0, "unit0"},
    {"WidthTwoToThe31", "P(good, 2^31, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthMaxInteger", "P(good, math.maxinteger, 2, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"HeightMinInteger", "P(good, 2, math.mininteger, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    {"WidthHuge", "P(good, 1e308, 1e308, 'spool.device', 0)", kNoPrinter, 0, nullptr},
    // Units out of the ordinary: each still names a folder inside the spool.
    {"UnitMinusOne", "P(good, 2, 2, 'spool.device', -1)", kPrinted, 0, "unit-1"},
    {"UnitLowest", "P(good, 2, 2, 'spool.device', -2147483648)", kPrinted, 0, "unit-2147483648"},
    {"UnitNaN", "P(good, 2, 2, 'spool.device', 0/0)", kPrinted, 0, "unit-2147483648"},
    {"UnitMinusInfinite", "P(good, 2, 2, 'spool.device', -math.huge)", kPrinted, 0,
     "unit-2147483648"},
    {"UnitInfinite", "P(good, 2, 2, 'spool.device', math.huge)", kPrinted, 0, "unit2147483647"},
    {"UnitTwoToThe40", "P(good, 2, 2, 'spool.device', 2^40)", kPrinted, 0, "unit2147483647"},
    {"UnitMinInteger", "P(good, 2, 2, 'spool.device', math.mininteger)", kPrinted, 0,
     "unit-2147483648"},
    {"UnitMinusHalf", "P(good, 2, 2, 'spool.device', -0.5)", kPrinted, 0, "unit0"},
    {"UnitFraction", "P(good, 2, 2, 'spool.device', 3.9)", kPrinted, 0, "unit3"},
    // Odd but valid pictures, and a session that survives many failed calls.
    {"PixelsAllZero", "P(string.rep('\\0', 16), 2, 2, 'spool.device', 0)", kPrinted, 0, "unit0"},
    {"PixelsNotPremultiplied", "P(string.rep('\\1\\255\\255\\255', 4), 2, 2, 'spool.device', 0)",
     kPrinted, 0, "unit0"},
    {"PixelsFarLonger", "P(string.rep('a', 8 * 1024 * 1024), 2, 2, 'spool.device', 0)", kPrinted, 0,
     "unit0"},
    {"ManyFailedCallsThenAPrint",
     "for i = 1, 300 do\n"
     "  pcall(printer.Print, i % 3 == 0 and {} or good, i % 5 == 0 and 'x' or i, -i, "
     "i % 2 == 0 and 'nope' or nil, 0/0)\n"
     "end\n"
     "P(good, 2, 2, 'spool.device', 0)",
     kPrinted, 0, "unit0"},
    {"InACoroutine",
     "print(coroutine.wrap(function() return printer.Print(good, 2, 2, 'spool.device', 0) end)())",
     kPrinted, 0, "unit0"},
    {"FromAFinalizerAtExit",
     "setmetatable({}, {__gc = function() printer.Print(good, 2, 2, 'spool.device', 0) end})", "",
     0, "unit0"},
};

class HostileScript : public ::testing::TestWithParam<Case> {};

// Every regular file under `root`, relative to it, but the units' job
// number counters.
std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string file = std::filesystem::relative(it->path(), root).string();
    // The spool keeps each unit's last job number beside the unit's folder.
    const bool counter = file.find('/') == std::string::npos && file.size() > 9 &&
                         file.compare(file.size() - 9, 9, ".last-job") == 0;
    if (!counter) files.push_back(file);
  }
  return files;
}

TEST_P(HostileScript, EndsCleanly) {
  const Case& c = GetParam();
  test_support::TempFolder folder;
  const std::string script = folder.Write("script.lua", std::string(kPrelude) + c.script + "\n");
  ASSERT_FALSE(script.empty());
  const test_support::ProgramRun outcome = RunKestovar(
      {"--plugin", PRINTER_KSP, script}, ProgramOptions()
                                             .In(folder.Path())
                                             .With({"KESTOVAR_SPOOL=" + folder.File("spool")})
                                             .Within(120));

  ASSERT_TRUE(outcome.EndedCleanly()) << outcome.Summary();
  if (c.out != nullptr) {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.Summary();
    EXPECT_EQ(outcome.out, c.out) << outcome.Summary();
  } else {
    EXPECT_EQ(outcome.exit_code, 1) << outcome.Summary();
    EXPECT_EQ(outcome.out, "");
    // Lua words a bad first argument of a method call as a bad self.
    const std::string message =
        c.bad_argument > 0 ? "bad argument #" + std::to_string(c.bad_argument) + " to 'Print'"
                           : "calling 'Print' on bad self";
    EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.Summary();
  }

  const std::vector<std::string> spooled = FilesUnder(folder.File("spool"));
  if (c.stored != nullptr) {
    ASSERT_EQ(spooled.size(), 1u) << outcome.Summary();
    EXPECT_EQ(spooled[0], std::string(c.stored) + "/job-000001.pdf");
  } else {
    // A call that ends in an argument error must not have printed either.
    EXPECT_TRUE(spooled.empty()) << "stored " << spooled.front() << "\n" << outcome.Summary();
  }
  // Nothing beside the script and the spool.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "script.lua" || name == "spool") << name;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileScript, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace robustness
