// A print job as a person gets it from a script, through the built host and
// plugin file: the names the jobs carry, the page fitted to the paper, and
// the status line of long work on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostile_listener.h"
#include "tests/support/ipp_printer.h"
#include "tests/support/print_server.h"
#include "tests/support/run_kestovar.h"
#include "tests/support/run_program.h"
#include "tests/support/slow_relay.h"
#include "tests/support/temp_folder.h"

#ifndef KESTOVAR_BINARY
#error "KESTOVAR_BINARY must name the built kestovar"
#endif
#ifndef PRINTER_KSP
#error "PRINTER_KSP must name the built printer.ksp"
#endif
#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name examples/"
#endif

namespace {

using print_peers::IppPrinter;
using print_peers::PrivateServer;
using print_peers::ReadFile;
using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::RunTool;
namespace fs = std::filesystem;

// Prints a 7x5 picture made in Lua once for each argument UNIT or
// UNIT=NAME (naming the job first; "-" puts back the default), and says
// the name each job got.
constexpr const char* kNamesScript = R"lua(
local pixels = {}
for y = 0, 4 do
  for x = 0, 6 do
    pixels[#pixels + 1] = string.char(255, x * 36, y * 60, 255 - x * 36)
  end
end
pixels = table.concat(pixels)
for _, what in ipairs(arg) do
  local unit, name = what:match("^(%d+)=?(.*)$")
  if name == "-" then job.Name(nil) elseif name ~= "" then job.Name(name) end
  print(job.Name(), printer.Print(pixels, 7, 5, "printer.device", math.tointeger(unit)))
end
)lua";

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.Start({"store:default", "store2"}), "");
    folder_ = temp_.Path();
    fs::create_directory(folder_ / "home");
  }

  void TearDown() override { server_.Remove(); }

  // `argv` through kestovar with the printer plugin, on the test's server.
  ProgramRun Kestovar(const std::vector<std::string>& argv,
                      const std::vector<std::string>& settings,
                      ProgramOptions options = ProgramOptions()) const {
    std::vector<std::string> all{"--plugin", PRINTER_KSP};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<std::string> set{"CUPS_SERVER=" + server_.address(),
                                 "HOME=" + (folder_ / "home").string()};
    set.insert(set.end(), settings.begin(), settings.end());
    options.environment = set;
    options.seconds = 90;
    options.unset = {"LPDEST", "PRINTER", "KESTOVAR_PRINTER_BOUND", "KESTOVAR_PRINTER_OPTIONS"};
    for (const char* unit : {"0", "1", "2", "3"}) {
      options.unset.push_back(std::string("KESTOVAR_PRINTER_UNIT") + unit);
      options.unset.push_back(std::string("KESTOVAR_PRINTER_UNIT") + unit + "_OPTIONS");
    }
    return test_support::RunKestovar(all, options);
  }

  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path path = folder_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  PrivateServer server_;
  test_support::TempFolder temp_;
  fs::path folder_;  // temp_'s path
};

// The job id in the "request id is QUEUE-ID (1 file(s))" lines of `text`, in order.
std::vector<int> RequestIds(const std::string& text, const std::string& queue) {
  std::vector<int> ids;
  const std::string head = "request id is " + queue + "-";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    ids.push_back(std::atoi(text.c_str() + at + head.size()));
  }
  return ids;
}

std::string Value(const std::map<std::string, std::string>& attributes, const char* name) {
  const auto found = attributes.find(name);
  return found != attributes.end() ? found->second : "(none)";
}

// As a print server and a printer show them: the job's name and its
// document's, from the script's file name or job.Name.
TEST_F(PrintJobTest, JobsCarryTheNameTheScriptGivesThem) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  const std::string script = Write("names.lua", kNamesScript);
  const std::vector<std::string> names = {"names.lua", "holiday photo.jpg", "names.lua",
                                          "\xC3\xA9t\xC3\xA9 2024.png"};
  const ProgramRun run =
      Kestovar({script, "3", "2", "3=holiday photo.jpg", "2", "3=-", "2",
                "3=\xC3\xA9t\xC3\xA9 2024.png", "2"},
               {"KESTOVAR_PRINTER_UNIT3=store2", "KESTOVAR_PRINTER_UNIT2=" + printer.uri()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string printed;
  for (const std::string& name : names) printed += name + "\t1\n" + name + "\t1\n";
  EXPECT_EQ(run.out, printed) << run.err;

  const std::vector<int> queued = RequestIds(run.err, "store2");
  ASSERT_EQ(queued.size(), names.size()) << run.err;
  const auto settled = printer.Settled();
  ASSERT_TRUE(settled.has_value());
  std::vector<int> reached;
  for (const auto& job : *settled) reached.push_back(job.id);
  std::sort(reached.begin(), reached.end());
  ASSERT_EQ(reached.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(server_.Finished(queued[i]).has_value());
    const auto on_server = server_.JobAttributes("store2", queued[i]);
    const auto on_printer = printer.JobAttributes(reached[i]);
    ASSERT_TRUE(on_server.has_value() && on_printer.has_value());
    EXPECT_EQ(Value(*on_server, "job-name"), names[i]);
    EXPECT_EQ(Value(*on_server, "document-name-supplied"), names[i]);
    EXPECT_EQ(Value(*on_printer, "job-name"), names[i]);
    EXPECT_EQ(Value(*on_printer, "document-name-supplied"), names[i]);
  }
}

TEST_F(PrintJobTest, PrintPictureNamesTheJobAfterThePicture) {
  const ProgramRun run = Kestovar(
      {EXAMPLES_DIR "/print-picture.lua", EXAMPLES_DIR "/sample.png", "printer.device", "1"},
      {"KESTOVAR_PRINTER_UNIT1=store"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<int> ids = RequestIds(run.err, "store");
  ASSERT_EQ(ids.size(), 1u) << run.err;
  const auto job = server_.Finished(ids[0]);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->title, "sample.png");
}

// The box Ghostscript finds the drawing in: x0 y0 x1 y1 in points.
std::vector<double> DrawnBox(const fs::path& pdf) {
  const ProgramRun run =
      RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", pdf.string()});
  const size_t at = run.out.find("%%HiResBoundingBox:");
  if (!run.Succeeded() || at == std::string::npos) return {};
  std::vector<double> box(4);
  if (std::sscanf(run.out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1],
                  &box[2], &box[3]) != 4) {
    return {};
  }
  return box;
}

// Through an IPP Everywhere queue the print server's filters fit the page
// to the paper the job asks for: a 7x5 picture covers the printable width
// of the queue's default media, not 7 points of it.
TEST_F(PrintJobTest, AnEverywhereQueueFitsThePictureToThePaper) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  ASSERT_EQ(server_.AddQueue("everywhere", printer.uri(), true), "");
  const std::string script = Write("fit.lua", kNamesScript);
  const struct {
    const char* options;  // the unit's
    bool fitted;
  } cases[] = {{"", true}, {"print-scaling=none", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const size_t before = printer.Jobs().value_or(std::vector<print_peers::Job>{}).size();
    const ProgramRun run =
        Kestovar({script, "3"}, {"KESTOVAR_PRINTER_UNIT3=everywhere",
                                 std::string("KESTOVAR_PRINTER_UNIT3_OPTIONS=") + c.options});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<int> ids = RequestIds(run.err, "everywhere");
    ASSERT_EQ(ids.size(), 1u) << run.err;
    const auto job = server_.Finished(ids[0], std::chrono::seconds(60));
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);
    const auto asked = server_.JobAttributes("everywhere", ids[0]);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(Value(*asked, "print-scaling"), c.fitted ? "fit" : "none");
    if (c.fitted) {
      EXPECT_EQ(Value(*asked, "media"), "na_letter_8.5x11in");
    }

    const auto jobs = printer.Settled();
    ASSERT_TRUE(jobs.has_value());
    ASSERT_EQ(jobs->size(), before + 1);
    int last = 0;
    for (const auto& reached : *jobs) last = std::max(last, reached.id);
    const fs::path kept = printer.Kept(last);
    const test_support::ProgramRun info = RunTool({"pdfinfo", kept.string()});
    EXPECT_NE(info.out.find("\nPage size:       612 x 792 pts (letter)\n"), std::string::npos)
        << info.out;
    const std::vector<double> box = DrawnBox(kept);
    ASSERT_EQ(box.size(), 4u) << kept;
    const double drawn_width = box[2] - box[0];
    if (c.fitted) {
      EXPECT_GT(drawn_width, 500) << "fitted to Letter's printable width";
    } else {
      EXPECT_LT(drawn_width, 10) << "at its own size";
    }
  }
}

// What the terminal got, with each status line drawing ("\rTEXT" up to
// the next "\r" or line end) as one entry and the plain lines as others.
std::vector<std::string> Drawings(const std::string& terminal) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : terminal) {
    if (c == '\r' || c == '\n') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      continue;
    }
    piece += c;
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// `drawing` is `what` with the time it had run, two seconds or a little
// more on a busy machine.
bool DrawnAfterTheDelay(const std::string& drawing, const std::string& what) {
  return drawing == what + ", 2 s" || drawing == what + ", 3 s";
}

// No status line is left: the terminal got a line end last, or an erasing.
bool EndsCleared(const std::string& terminal) {
  if (terminal.empty() || terminal.back() == '\n') return true;
  if (terminal.back() != '\r') return false;
  const size_t start = terminal.rfind('\r', terminal.size() - 2);
  return start != std::string::npos &&
         Blank(terminal.substr(start + 1, terminal.size() - start - 2));
}

// The drawing or line that starts with `head`, which the terminal shows
// on a line of its own: nothing drawn before it, or the status erased.
bool StandsAlone(const std::vector<std::string>& drawn, const std::string& head) {
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].rfind(head, 0) == 0) return i == 0 || Blank(drawn[i - 1]);
  }
  return false;
}

// A status line appears only on a terminal, after two seconds, and goes
// before the next line is written; a pipe gets what it always got.
TEST_F(PrintJobTest, LongWorkShowsAStatusLineOnATerminalOnly) {
  // picture.Load of a file whose opening takes 3 s (a preloaded open).
  // Under an emulator the preload would reach the emulator, not the host.
  if (std::string(PRINTER_PROGRAM_RUNNER).empty()) {
    const std::string slow = Write("sample.png.slow", ReadFile(EXAMPLES_DIR "/sample.png"));
    const std::string load =
        Write("load.lua",
              "local _, w, h = picture.Load(arg[1])\nio.stderr:write('loaded\\n')\n"
              "print(w, h)\n");
    // The sanitizers' runtime would refuse to come after the preload.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> preload = {
        "LD_PRELOAD=" SLOW_OPEN_SO,
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(terminal ? "terminal" : "pipe");
      ProgramOptions options;
      if (terminal) options.ErrOnTerminal();
      const ProgramRun run = Kestovar({load, slow}, preload, options);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.out, "160\t120\n");
      if (!terminal) {
        EXPECT_EQ(run.err, "loaded\n");
        continue;
      }
      const std::vector<std::string> drawn = Drawings(run.err);
      ASSERT_GE(drawn.size(), 3u) << run.err;
      EXPECT_TRUE(DrawnAfterTheDelay(drawn[0], "picture.Load: reading " + slow)) << run.err;
      EXPECT_TRUE(StandsAlone(drawn, "loaded")) << run.err;
      EXPECT_EQ(drawn.back(), "loaded");
      EXPECT_TRUE(EndsCleared(run.err)) << run.err;
    }
  }

  // printer.Print against a peer that trickles: it runs to the bound.
  print_peers::HostileListener trickler(print_peers::HostileListener::Mode::kTrickle);
  ASSERT_NE(trickler.port(), 0);
  const std::string script = Write("print.lua", kNamesScript);
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal, Print" : "pipe, Print");
    ProgramOptions options;
    if (terminal) options.ErrOnTerminal();
    const ProgramRun run =
        Kestovar({script, "2"},
                 {"KESTOVAR_PRINTER_UNIT2=ipp://" + trickler.address() + "/ipp/print",
                  "KESTOVAR_PRINTER_BOUND=3"},
                 options);
    EXPECT_EQ(run.out, "print.lua\t0\tNo Printer!\n");
    const std::string refusal = "printer.device: unit 2: cannot query printer ipp://";
    if (!terminal) {
      EXPECT_EQ(run.err.rfind(refusal, 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      continue;
    }
    const std::vector<std::string> drawn = Drawings(run.err);
    ASSERT_GE(drawn.size(), 3u) << run.err;
    EXPECT_TRUE(DrawnAfterTheDelay(drawn[0], "printer.Print: running")) << run.err;
    EXPECT_TRUE(StandsAlone(drawn, refusal)) << run.err;
    EXPECT_NE(run.err.find("did not finish within the bound of 3 s\n"), std::string::npos)
        << run.err;
    EXPECT_TRUE(EndsCleared(run.err)) << run.err;
  }
}

// printer.device's sending over a slow network: bytes sent of the
// document's size, as curl shows an upload.
TEST_F(PrintJobTest, SendingShowsTheBytesSentOfTheDocumentsSize) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  print_peers::SlowRelay relay(printer.port(), 4 * 1024 * 1024);
  ASSERT_NE(relay.port(), 0);
  // About 17 MiB of PDF: noise that repeats only past deflate's reach.
  const std::string script = Write("noise.lua", R"lua(
local chunk, state = {}, 12345
for i = 1, 30011 do
  state = (state * 1103515245 + 12345) % 2147483648
  chunk[i] = string.pack("<I4", state | 0xFF000000)
end
local pixels = string.rep(table.concat(chunk), 200):sub(1, 3000 * 2000 * 4)
print(printer.Print(pixels, 3000, 2000, "printer.device", 2))
)lua");
  ProgramOptions options;
  options.ErrOnTerminal();
  const ProgramRun run = Kestovar(
      {script},
      {"KESTOVAR_PRINTER_UNIT2=ipp://localhost:" + std::to_string(relay.port()) + "/ipp/print"},
      options);
  ASSERT_EQ(run.out, "1\n") << run.err;
  const std::vector<std::string> drawn = Drawings(run.err);
  std::vector<std::string> sending;
  for (const std::string& piece : drawn) {
    if (piece.rfind("printer.device: unit 2: sending to ", 0) == 0) sending.push_back(piece);
  }
  ASSERT_GE(sending.size(), 2u) << run.err;
  // "..., 9.2 MiB of 17.2 MiB (53%), 4.0 MiB/s, 2 s"; where the print itself
  // runs long (under an emulator) the first may come before any byte went:
  // "0 B of 17.2 MiB (0%), 0 B/s, 0 s".
  for (const std::string& line : sending) {
    EXPECT_NE(line.find(" of "), std::string::npos) << line;
    EXPECT_NE(line.find(" MiB ("), std::string::npos) << line;
    EXPECT_NE(line.find("%), "), std::string::npos) << line;
    EXPECT_NE(line.find("/s, "), std::string::npos) << line;
  }
  EXPECT_EQ(sending.front().find("(100%)"), std::string::npos) << sending.front();
  EXPECT_NE(sending.back().find(" MiB (100%), "), std::string::npos) << sending.back();
  EXPECT_TRUE(StandsAlone(drawn, "printer.device: unit 2: job ")) << run.err;
  EXPECT_TRUE(EndsCleared(run.err)) << run.err;
}

}  // namespace
