// The example scripts, run as a person would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

// The script's output goes to a temporary folder, so the stored sample is only read. The second
// half loads the stored sample itself, so it checks the picture module's reading as well as the
// script's writing.
TEST(Examples, TheSamplePictureIsWhatItsScriptMakes) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  const std::string made = folder + "/sample.png";
  const ProgramRun outcome = RunKestovar({EXAMPLES_DIR "/make-sample-picture.lua", made});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  // The comparison is byte for byte, not by pixel: a change in the script or in how pictures are
  // saved that alters the file also needs a new sample.png.
  EXPECT_EQ(ReadFile(made), ReadFile(EXAMPLES_DIR "/sample.png"));

  // Pixels are four bytes with alpha first, so the loop reads bytes 1, 5, 9 and so on. Of the 160
  // x 120 = 19200 pixels, more than 1000 must be clear, more than 1000 opaque and more than 1000
  // in between.
  const ProgramRun loaded =
      RunScript("local pixels, w, h = picture.Load('" EXAMPLES_DIR
                "/sample.png')\n"
                "local clear, opaque, partial = 0, 0, 0\n"
                "for at = 1, #pixels, 4 do\n"
                "  local a = pixels:byte(at)\n"
                "  if a == 0 then clear = clear + 1 elseif a == 255 then opaque = opaque + 1\n"
                "  else partial = partial + 1 end\n"
                "end\n"
                "print(w, h, clear > 1000, opaque > 1000, partial > 1000)\n");
  EXPECT_EQ(loaded.out, "160\t120\ttrue\ttrue\ttrue\n") << loaded.err;
}

// The plugin's own message comes first, then the script's line with the error text that Print
// returned. Exit code 1 marks a failed print, unlike the 2 for arguments the script refuses
// itself.
TEST(Examples, PrintPictureTellsWhenItCouldNotPrint) {
  const ProgramRun outcome =
      RunKestovar({"--plugin", PRINTER_KSP, EXAMPLES_DIR "/print-picture.lua",
                   EXAMPLES_DIR "/sample.png", "no-such.device", "0"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "OpenDevice: no device named 'no-such.device' (devices here: discard.device, "
            "printer.device, spool.device)\nnot printed: No Printer!\n");
}

// What the example can check itself ends it with one line and exit 2,
// before anything is printed.
TEST(Examples, PrintPictureRefusesWhatCannotPrint) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  // 4294967296 is 2^32, one more than 32 bits can hold, while 1.5 is in range but not whole.
  const std::vector<Case> cases = {
      {{EXAMPLES_DIR "/sample.png", "spool.device", "1.5"}, "the unit must be a whole number"},
      {{EXAMPLES_DIR "/sample.png", "spool.device", "4294967296"}, "is not a 32-bit number"},
      {{EXAMPLES_DIR "/sample.png", "", "0"}, "no device named"},
      {{EXAMPLES_DIR "/no-such-picture.png", "spool.device", "0"}, "no-such-picture.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> arguments = {"--plugin", PRINTER_KSP,
                                          EXAMPLES_DIR "/print-picture.lua"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun outcome = RunKestovar(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    // rfind from position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(outcome.err.rfind("print-picture: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
}

TEST(Examples, PrintPictureSaysASideOver32767PixelsCannotBePrinted) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  // One row of 32768 pixels is the smallest width over the limit. Its string holds 4 * 32768 =
  // 131072 bytes, all 255, so the picture is opaque white.
  const ProgramRun saved = RunScript("picture.Save('" + folder +
                                     "/wide.png', string.rep('\\255', 4 * 32768), 32768, 1)");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  const ProgramRun outcome =
      RunKestovar({"--plugin", PRINTER_KSP, EXAMPLES_DIR "/print-picture.lua", folder + "/wide.png",
                   "discard.device", "0"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.err, "print-picture: " + folder +
                             "/wide.png is 32768x1 pixels, and a side over 32767 pixels cannot be "
                             "printed (cairo's limit)\n");
}

// --help (or -h) as the first argument is a question, not a picture's name.
TEST(Examples, PrintPictureSaysHowToUseItWhenAsked) {
  for (const char* asking : {"--help", "-h"}) {
    SCOPED_TRACE(asking);
    const TempFolder temp;
    // The spool is the temporary folder, so a job printed by mistake would leave a unit0 folder
    // there for the last check to find.
    const ProgramRun outcome =
        RunKestovar({"--plugin", PRINTER_KSP, EXAMPLES_DIR "/print-picture.lua", asking},
                    ProgramOptions().In(temp.Path()).With({"KESTOVAR_SPOOL=" + temp.Path()}));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.rfind("usage: kestovar print-picture.lua [IMAGE] [DEVICE] [UNIT]\n", 0),
              0u)
        << outcome.out;
    EXPECT_FALSE(std::filesystem::exists(temp.File("unit0"))) << "something was printed";
  }
}

}  // namespace
}  // namespace host_test
