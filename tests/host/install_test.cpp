// cmake --install: the host, its plugin and the examples under a prefix,
// and the README's commands run from there with nothing else set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_run.h"
#include "tests/program_command.h"
#include "tests/support/pdf_tools.h"

namespace host_test {
namespace {

using test_support::RunProgram;

// The installed kestovar with `arguments`, in `folder`, with no plugin path.
ProgramRun RunInstalled(const std::string& prefix, const std::vector<std::string>& arguments,
                        const std::string& folder, const std::string& spool) {
  std::vector<std::string> command = ProgramCommand(prefix + "/bin/kestovar");
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramOptions options = ProgramOptions().In(folder).With({"KESTOVAR_SPOOL=" + spool});
  options.unset = {"KESTOVAR_PLUGIN_PATH"};
  return RunProgram(command, options);
}

// Where the dynamic loader finds libcairo for `program` (ldd), or empty.
std::string CairoOf(const std::string& program) {
  const ProgramRun listing = test_support::RunTool({"ldd", program});
  const size_t name = listing.out.find("libcairo.so");
  const size_t arrow = listing.out.find("=> ", name);
  if (name == std::string::npos || arrow == std::string::npos) return "";
  const size_t start = arrow + 3;
  return listing.out.substr(start, listing.out.find(' ', start) - start);
}

TEST(Install, PutsTheHostItsPluginAndTheExamplesUnderThePrefix) {
  const TempFolder temp;
  const std::string prefix = temp.File("prefix");
  const ProgramRun installed =
      RunProgram({CMAKE_COMMAND_FILE, "--install", BUILD_FOLDER, "--prefix", prefix});
  ASSERT_TRUE(installed.Succeeded()) << installed.Summary();

  // The cairo it was built with, also one outside the system's folders.
  if (std::string(PRINTER_PROGRAM_RUNNER).empty()) {
    EXPECT_NE(CairoOf(KESTOVAR_BINARY), "");
    EXPECT_EQ(CairoOf(prefix + "/bin/kestovar"), CairoOf(KESTOVAR_BINARY));
  }

  const std::string spool = temp.File("spool");
  const ProgramRun listed = RunInstalled(prefix, {"--list"}, temp.Path(), spool);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("plugin " + prefix + "/lib/kestovar/plugins/printer.ksp\n", 0), 0u)
      << listed.out;

#if defined(PRINTER_PICTURE_FILES)
  // What the README's first command prints, from the installed example.
  const std::string examples = prefix + "/share/kestovar/examples";
  const ProgramRun printed =
      RunInstalled(prefix, {examples + "/print-picture.lua"}, temp.Path(), spool);
  ASSERT_EQ(printed.exit_code, 0) << printed.Summary();
  EXPECT_NE(printed.out.find("printed " + examples + "/sample.png (160x120)"), std::string::npos)
      << printed.out;
  const test_support::PdfInfo info =
      test_support::ReadPdfInfo(ReadFile(spool + "/unit0/job-000001.pdf"));
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.width_points, 160);
  EXPECT_EQ(info.height_points, 120);
#endif
}

}  // namespace
}  // namespace host_test
