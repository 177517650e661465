// printer.Print as a script calls it through kestovar: numbers as the host
// hands them over, pixel strings of every length, and the devices' answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_run.h"
#include "tests/support/pdf_tools.h"

namespace host_test {
namespace {

// Runs `body` after a prelude that makes `px(w, h)`, a picture of w x h
// distinct opaque pixels, and `P(...)`, which prints what Print returns.
// The spool is the run's own folder.
struct PrintRun {
  ProgramRun outcome;
  TempFolder folder;
  std::vector<std::string> Stored(const std::string& unit) const {
    std::vector<std::string> files;
    const std::filesystem::path dir = std::filesystem::path(folder.Path()) / "spool" / unit;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

PrintRun RunPrintScript(const std::string& body) {
  PrintRun run;
  const std::string script =
      run.folder.Write("print.lua",
                       "local function px(w, h)\n"
                       "  local t = {}\n"
                       "  for i = 1, w * h do t[i] = string.char(255, i % 256, "
                       "(i * 7) % 256, (i * 13) % 256) end\n"
                       "  return table.concat(t)\n"
                       "end\n"
                       "local function P(...) print(printer.Print(...)) end\n" +
                           body);
  run.outcome = RunKestovar({"--plugin", PRINTER_KSP, script},
                            ProgramOptions().In(run.folder.Path()).With({"KESTOVAR_SPOOL=spool"}));
  return run;
}

TEST(PrintScript, SizesAndUnitsAreTruncatedAndOutOfRangeOnesRefused) {
  const PrintRun run = RunPrintScript(
      "P(px(3, 2), 3.9, 2.2, 'spool.device', -0.7)\n"  // 3 x 2 to unit 0
      "P(px(3, 2), 1e10, 2, 'spool.device', 0)\n"
      "P(px(3, 2), -1e10, 2, 'spool.device', 0)\n"
      "P(px(3, 2), 0/0, 2, 'spool.device', 0)\n"
      "P(px(3, 2), 3, 2, 'spool.device', 1e10)\n");  // unit 2147483647
  ASSERT_EQ(run.outcome.exit_code, 0) << run.outcome.err;
  EXPECT_EQ(run.outcome.out, "1\n0\tNo Printer!\n0\tNo Printer!\n0\tNo Printer!\n1\n");
  const std::vector<std::string> unit0 = run.Stored("unit0");
  ASSERT_EQ(unit0.size(), 1u);
  const test_support::PdfInfo info = test_support::ReadPdfInfo(ReadFile(unit0[0]));
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.width_points, 3);
  EXPECT_EQ(info.height_points, 2);
  EXPECT_EQ(run.Stored("unit2147483647").size(), 1u);
}

TEST(PrintScript, ALongerStringPrintsTheSameAndAShortOneNothing) {
  const PrintRun run = RunPrintScript(
      "local exact = px(5, 4)\n"
      "P(exact, 5, 4, 'spool.device', 0)\n"
      "P(exact .. 'tail bytes that are not pixels', 5, 4, 'spool.device', 0)\n"
      "P(exact:sub(1, -2), 5, 4, 'spool.device', 0)\n"
      "P(exact, 5, 4, 'no.device', 0)\n");
  ASSERT_EQ(run.outcome.exit_code, 0) << run.outcome.err;
  EXPECT_EQ(run.outcome.out, "1\n1\n0\tNo Printer!\n0\tNo Printer!\n");
  const std::vector<std::string> unit0 = run.Stored("unit0");
  ASSERT_EQ(unit0.size(), 2u);
  EXPECT_EQ(test_support::WithoutDates(ReadFile(unit0[0])),
            test_support::WithoutDates(ReadFile(unit0[1])));
}

}  // namespace
}  // namespace host_test
