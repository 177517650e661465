// A script printing through the built host and plugin file to printer.device,
// against a private print server per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ipp_printer.h"
#include "tests/support/print_server.h"
#include "tests/support/run_kestovar.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

#ifndef KESTOVAR_BINARY
#error "KESTOVAR_BINARY must name the built kestovar"
#endif
#ifndef PRINTER_KSP
#error "PRINTER_KSP must name the built printer.ksp"
#endif

namespace {

using print_peers::Clock;
using print_peers::ClosedPort;
using print_peers::PrivateServer;
using print_peers::ReadFile;
using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::RunTool;
namespace fs = std::filesystem;

constexpr std::chrono::seconds kFailureBound{6};

// Makes a 7x5 picture in Lua and prints it once per argument: a number is a
// printer.device unit, "spool" is spool.device unit 0.
constexpr const char* kScript = R"lua(
local pixels = {}
for y = 0, 4 do
  for x = 0, 6 do
    pixels[#pixels + 1] = string.char(255, x * 36, y * 60, 255 - x * 36)
  end
end
pixels = table.concat(pixels)
for _, what in ipairs(arg) do
  if what == "spool" then
    print(printer.Print(pixels, 7, 5, "spool.device", 0))
  else
    print(printer.Print(pixels, 7, 5, "printer.device", math.tointeger(tonumber(what))))
  end
end
)lua";

// The document with the value of its /CreationDate left out: the one thing
// that may differ between two renderings of the same picture.
std::string WithoutCreationDate(std::string document) {
  const std::string key = "/CreationDate (";
  const size_t start = document.find(key);
  if (start == std::string::npos) return document;
  const size_t end = document.find(')', start);
  if (end == std::string::npos) return document;
  return document.erase(start + key.size(), end - start - key.size());
}

// The job id of the "request id is QUEUE-ID (1 file(s))" line in `text`, or 0.
int RequestId(const std::string& text, const std::string& queue) {
  const std::string head = "request id is " + queue + "-";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const size_t digits = at + head.size();
    const size_t end = text.find_first_not_of("0123456789", digits);
    if (end != digits && end != std::string::npos && text.compare(end, 13, " (1 file(s))\n") == 0) {
      return std::stoi(text.substr(digits, end - digits));
    }
  }
  return 0;
}

class PrintToServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "alpha" sorts first, so a default that comes out right came from the server.
    ASSERT_EQ(server_.Start({"alpha", "store:default", "store2", "rejecting:reject"}), "");
    folder_ = temp_.Path();
    fs::create_directory(folder_ / "home");
    script_ = folder_ / "script.lua";
    std::ofstream(script_) << kScript;
  }

  void TearDown() override { server_.Remove(); }

  // The script with `arguments`, on `server` (the test's own when empty).
  ProgramRun Print(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& settings, const std::string& server = "") const {
    std::vector<std::string> argv{"--plugin", PRINTER_KSP, script_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> set{"CUPS_SERVER=" + (server.empty() ? server_.address() : server),
                                 "HOME=" + (folder_ / "home").string(),
                                 "KESTOVAR_SPOOL=" + (folder_ / "spool").string()};
    set.insert(set.end(), settings.begin(), settings.end());
    // Nothing from the person running the tests chooses a destination.
    ProgramOptions options = ProgramOptions().With(set).Within(60);
    options.unset = {"LPDEST", "PRINTER", "KESTOVAR_PRINTER_BOUND"};
    for (const char* unit : {"0", "2", "3", "7"}) {
      options.unset.push_back(std::string("KESTOVAR_PRINTER_UNIT") + unit);
    }
    return test_support::RunKestovar(argv, options);
  }

  // The one document spool.device stored.
  std::string Spooled() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_ / "spool" / "unit0")) {
      files.push_back(entry.path());
    }
    return files.size() == 1 ? ReadFile(files[0]) : std::string();
  }

  PrivateServer server_;
  test_support::TempFolder temp_;
  fs::path folder_;  // temp_'s path
  fs::path script_;
};

TEST_F(PrintToServerTest, APrintIsOneCompletedJobOfThePictureAsRendered) {
  const ProgramRun run = Print({"0", "3", "spool"}, {"KESTOVAR_PRINTER_UNIT3=store2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "1\n1\n1\n");
  const std::string rendered = Spooled();
  ASSERT_NE(rendered, "");

  for (const std::string queue : {"store", "store2"}) {
    SCOPED_TRACE(queue);
    const int id = RequestId(run.err, queue);
    ASSERT_GT(id, 0) << run.err;
    const auto job = server_.Finished(id);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job->destination, queue);
    EXPECT_EQ(job->title, "script.lua");

    const fs::path stored = server_.Stored(queue, id);
    const std::string printed = ReadFile(stored);
    EXPECT_EQ(printed.size(), rendered.size());
    EXPECT_TRUE(WithoutCreationDate(printed) == WithoutCreationDate(rendered))
        << "the job is not the document the plugin rendered";

    const ProgramRun info = RunTool({"pdfinfo", stored.string()});
    ASSERT_EQ(info.exit_code, 0) << info.Summary();
    EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nPage size:       7 x 5 pts\n"), std::string::npos) << info.out;
    const ProgramRun check = RunTool({"qpdf", "--check", stored.string()});
    EXPECT_EQ(check.exit_code, 0) << check.Summary();
  }
  const auto jobs = server_.Jobs();
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->size(), 2u);
}

// Straight to a printer by its URI, twice in a row: the printer is busy with
// the first job for a while, and the second waits for it.
TEST_F(PrintToServerTest, APictureByUriIsPrintedUnchangedAndABusyPrinterIsWaitedFor) {
  print_peers::IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf", 3), "");
  const ProgramRun run = Print({"2", "2", "spool"}, {"KESTOVAR_PRINTER_UNIT2=" + printer.uri(),
                                                     "KESTOVAR_PRINTER_BOUND=40"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "1\n1\n1\n") << run.err;
  EXPECT_NE(run.err.find("printer.device: unit 2: printer " + printer.uri() + " is busy ("),
            std::string::npos)
      << run.err;
  const std::string rendered = Spooled();
  ASSERT_NE(rendered, "");
  const auto jobs = printer.Settled();
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 2u);
  for (const auto& job : *jobs) {
    SCOPED_TRACE(job.id);
    EXPECT_NE(run.err.find("printer.device: unit 2: job " + std::to_string(job.id) +
                           " accepted by printer " + printer.uri() + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job.title, "script.lua");
    const fs::path kept = printer.Kept(job.id);
    EXPECT_EQ(kept.extension(), ".pdf") << kept;
    EXPECT_TRUE(WithoutCreationDate(ReadFile(kept)) == WithoutCreationDate(rendered))
        << "the printer kept another document than the plugin rendered";
  }
}

// Through a print server's queue for the printer: a raw queue passes the
// document on unchanged, an IPP Everywhere queue rewrites it for the paper.
TEST_F(PrintToServerTest, APictureThroughAQueueForAPrinterReachesIt) {
  print_peers::IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  ASSERT_EQ(server_.AddQueue("raw", printer.uri(), false), "");
  ASSERT_EQ(server_.AddQueue("everywhere", printer.uri(), true), "");

  for (const bool raw : {true, false}) {
    const std::string queue = raw ? "raw" : "everywhere";
    SCOPED_TRACE(queue);
    const size_t printed_before = printer.Jobs().value_or(std::vector<print_peers::Job>{}).size();
    const ProgramRun run = Print({"3"}, {"KESTOVAR_PRINTER_UNIT3=" + queue});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "1\n") << run.err;
    const int id = RequestId(run.err, queue);
    ASSERT_GT(id, 0) << run.err;
    // The server's job ends once the printer's has: filters, IPP backend.
    const auto job = server_.Finished(id, std::chrono::seconds(60));
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);

    const auto jobs = printer.Settled();
    ASSERT_TRUE(jobs.has_value());
    ASSERT_EQ(jobs->size(), printed_before + 1);
    const print_peers::Job reached = *std::max_element(
        jobs->begin(), jobs->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    EXPECT_EQ(reached.state, IPP_JSTATE_COMPLETED);
    const fs::path kept = printer.Kept(reached.id);
    EXPECT_EQ(kept.extension(), ".pdf") << kept;
    if (raw) {
      const ProgramRun spool = Print({"spool"}, {});
      ASSERT_EQ(spool.exit_code, 0) << spool.err;
      EXPECT_TRUE(WithoutCreationDate(ReadFile(kept)) == WithoutCreationDate(Spooled()))
          << "a raw queue passed on another document than the plugin rendered";
    }
    const ProgramRun info = RunTool({"pdfinfo", kept.string()});
    ASSERT_EQ(info.exit_code, 0) << info.Summary();
    EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;
    if (!raw) {  // fitted to the printer's paper
      EXPECT_EQ(info.out.find("\nPage size:       7 x 5 pts\n"), std::string::npos) << info.out;
    }
  }
}

TEST_F(PrintToServerTest, WithoutAPrinterTheScriptQuicklyGetsNoPrinterAndNoJobIsLeft) {
  const struct {
    const char* label;
    const char* unit;
    std::vector<std::string> settings;
    std::string server;  // empty: the test's own
  } cases[] = {
      {"unknown destination", "2", {"KESTOVAR_PRINTER_UNIT2=no_such_queue"}, ""},
      {"unit without a setting", "7", {}, ""},
      {"server stopped", "0", {}, "stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string server;
    std::optional<ClosedPort> closed;
    PrivateServer gone;
    if (!c.server.empty()) {
      ASSERT_EQ(gone.Start({"store:default"}), "");
      gone.Stop();
      closed.emplace(gone.port());  // so that no other server starts there meanwhile
      server = closed->address();
    }

    const auto start = Clock::now();
    const ProgramRun run = Print({c.unit}, c.settings, server);
    EXPECT_LT(Clock::now() - start, kFailureBound);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "0\tNo Printer!\n");
    EXPECT_NE(run.err.find(std::string("printer.device: unit ") + c.unit + ": "), std::string::npos)
        << run.err;
  }
  const auto jobs = server_.Jobs();
  ASSERT_TRUE(jobs.has_value());
  EXPECT_TRUE(jobs->empty());
  EXPECT_TRUE(server_.StoredFiles().empty());
}

}  // namespace
