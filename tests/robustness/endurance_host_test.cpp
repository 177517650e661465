// A long session through the built host: one kestovar process prints 1,000
// pictures of 1 to 200 pixels a side, 300 of them to spool.device and the
// rest to discard.device. Every document must arrive whole, and the
// process's resident memory must stay flat once the first 100 prints have
// warmed it up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pdf_tools.h"
#include "tests/support/run_kestovar.h"
#include "tests/support/temp_folder.h"

namespace robustness {
namespace {

using test_support::ProgramOptions;
using test_support::RunKestovar;

constexpr int kPrints = 1000;
constexpr int kSpooled = 300;
constexpr long kMostGrowthKb = 2 * 1024;
// Under an emulator the resident size also holds the emulator's translated
// code, which grows by about 2.3 MB once under qemu-ppc (the same after
// 1000 and after 3000 prints, and with either plugin file form).
constexpr long kEmulatorCodeKb = 4 * 1024;
constexpr bool kUnderEmulator = sizeof(PRINTER_PROGRAM_RUNNER) > 1;
constexpr long kMostLuaGrowthKb = 256;

bool EndsWithEof(const std::string& document) {
  size_t end = document.size();
  while (end > 0 && (document[end - 1] == '\n' || document[end - 1] == '\r')) --end;
  return end >= 5 && document.compare(end - 5, 5, "%%EOF") == 0;
}

// The kB the script reported after `prints` prints as "<what> <kB> kB", or -1.
long ReportedAfter(const std::string& out, int prints, const std::string& what) {
  const size_t line = out.find("after " + std::to_string(prints) + " prints: ");
  if (line == std::string::npos) return -1;
  const size_t at = out.find(what + " ", line);
  if (at == std::string::npos) return -1;
  return std::stol(out.substr(at + what.size() + 1));
}

size_t CountLines(const std::string& text, const std::string& start) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size()) {
    if (at == 0 || text[at - 1] == '\n') ++count;
  }
  return count;
}

std::vector<std::string> SortedFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

#if defined(__SANITIZE_ADDRESS__)
#define BUILT_WITH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUILT_WITH_ADDRESS_SANITIZER 1
#endif
#endif

// AddressSanitizer holds freed memory back for a while (256 MB by default)
// to catch late uses: with it the resident size says nothing about leaks.
// kestovar is built with the same options as this test.
std::vector<std::string> SanitizerSettings() {
#if defined(BUILT_WITH_ADDRESS_SANITIZER)
  const char* kept = std::getenv("ASAN_OPTIONS");
  std::string options = kept != nullptr ? kept : "";
  return {"ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") +
          "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"};
#else
  return {};
#endif
}

TEST(EnduranceThroughTheHost, ThousandPrintsArriveWholeAndMemoryStaysFlat) {
  test_support::TempFolder folder;
  const std::string spool = folder.File("spool");
  std::vector<std::string> environment = SanitizerSettings();
  environment.push_back("KESTOVAR_SPOOL=" + spool);
  const test_support::ProgramRun outcome =
      RunKestovar({"--plugin", PRINTER_KSP, ENDURANCE_SCRIPT, std::to_string(kPrints),
                   std::to_string(kSpooled)},
                  ProgramOptions().In(folder.Path()).With(environment).Within(900));
  ASSERT_TRUE(outcome.EndedCleanly()) << outcome.Summary();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.Summary();
  EXPECT_NE(outcome.out.find("spooled 300, discarded 700\n"), std::string::npos) << outcome.out;

  const long warm = ReportedAfter(outcome.out, 100, "resident");
  const long last = ReportedAfter(outcome.out, kPrints, "resident");
  ASSERT_GT(warm, 0) << outcome.out;
  ASSERT_GT(last, 0) << outcome.out;
  EXPECT_LT(last - warm, kMostGrowthKb + (kUnderEmulator ? kEmulatorCodeKb : 0)) << outcome.out;
  // Nothing a print leaves behind on the script's side either.
  const long lua_warm = ReportedAfter(outcome.out, 100, "Lua heap");
  const long lua_last = ReportedAfter(outcome.out, kPrints, "Lua heap");
  ASSERT_GE(lua_warm, 0) << outcome.out;
  EXPECT_LT(lua_last - lua_warm, kMostLuaGrowthKb) << outcome.out;

  EXPECT_EQ(CountLines(outcome.err, "spool.device: stored "), size_t(kSpooled));
  const std::vector<std::string> files = SortedFiles(spool + "/unit0");
  ASSERT_EQ(files.size(), size_t(kSpooled));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string document = test_support::ReadFile(files[i]);
    ASSERT_EQ(document.compare(0, 5, "%PDF-"), 0);
    ASSERT_TRUE(EndsWithEof(document));
    // A sample through a real reader: the first, every 50th and the last.
    if (i % 50 == 0 || i + 1 == files.size()) {
      const test_support::ProgramRun check = test_support::CheckWithQpdf(document);
      EXPECT_TRUE(check.Succeeded()) << check.error << check.out;
    }
  }
}

}  // namespace
}  // namespace robustness
