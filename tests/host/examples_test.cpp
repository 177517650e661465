// The example scripts, run as a person would run them.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

TEST(Examples, TheSamplePictureIsWhatItsScriptMakes) {
  const std::string folder = MakeTempFolder();
  const std::string made = folder + "/sample.png";
  const Outcome outcome = RunHost({EXAMPLES_DIR "/make-sample-picture.lua", made});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(ReadFile(made), ReadFile(EXAMPLES_DIR "/sample.png"));

  const Outcome loaded =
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

TEST(Examples, PrintPictureTellsWhenItCouldNotPrint) {
  const Outcome outcome = RunHost({"--plugin", PRINTER_KSP, EXAMPLES_DIR "/print-picture.lua",
                                   EXAMPLES_DIR "/sample.png", "no-such.device", "0"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "not printed: No Printer!\n");
}

TEST(Examples, PrintPictureSaysASideOver32767PixelsCannotBePrinted) {
  const std::string folder = MakeTempFolder();
  const Outcome saved = RunScript("picture.Save('" + folder +
                                  "/wide.png', string.rep('\\255', 4 * 32768), 32768, 1)");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  const Outcome outcome = RunHost({"--plugin", PRINTER_KSP, EXAMPLES_DIR "/print-picture.lua",
                                   folder + "/wide.png", "discard.device", "0"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "not printed: " + folder +
                             "/wide.png is 32768x1 pixels, and a side over 32767 pixels cannot be "
                             "printed (cairo's limit)\n");
}

}  // namespace
}  // namespace host_test
