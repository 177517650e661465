// printer.device through the exec base, the way the plugin uses it, against
// a private print server per test.
#include "linux/devices/printer_device.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linux/devices/job_name.h"
#include "linux/devices/printer_options.h"
#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "tests/devices/device_request.h"
#include "tests/support/hostile_ipp_peer.h"
#include "tests/support/hostile_listener.h"
#include "tests/support/ipp_printer.h"
#include "tests/support/print_server.h"

namespace {

using namespace std::string_literals;
using print_peers::Clock;
using print_peers::ClosedPort;
using print_peers::PrivateServer;
using print_peers::UseServer;
using std::chrono::seconds;

// Well under the 60 s the device allows itself when KESTOVAR_PRINTER_BOUND is unset, so a failure
// that comes through that overall bound instead of at once breaks the test.
constexpr seconds kFailureBound{6};
// A server that takes connections but never answers costs the device's
// timeout and libcups's own second per request on top.
constexpr auto kFrozenBound = devices::PrinterDevice::kServerTimeout + seconds(4);

// The bytes above 0x7F make any change of text encoding on the way show up when the stored job is
// compared byte for byte.
const std::string kPdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n%%EOF\n";
const std::string kPostScript = "%!PS-Adobe-3.0\nshowpage\n";

// A document that takes several pieces to send, with every byte value in it.
std::string LargeDocument() {
  // A fixed seed, and a generator whose sequence the C++ standard fixes, give the same document in
  // each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The zero byte right after the 9 characters of the header would cut the document there if any
  // step treated it as a C string. The loop then fills it up to exactly 307200 bytes.
  std::string document = "%PDF-1.4\n"s + '\0';
  while (document.size() < 300 * 1024) document += static_cast<char>(random() & 0xFF);
  return document;
}

// What the process writes to stderr while it lives.
class StderrCapture {
 public:
  // Swaps descriptor 2 itself rather than the stderr stream, so text written past stdio and by
  // child processes is caught too. The flush comes first so that older buffered text still goes to
  // the real stderr, and dup must save the old descriptor before dup2 replaces it.
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  // Restores before closing the file, so descriptor 2 points back at the old stderr even when a
  // failed ASSERT leaves the test before Text() is called.
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  // A copy would restore and close the same descriptor and file a second time.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture: whatever is written after this call goes to the real stderr again. Tests
  // therefore call it once the device has said all it has to say.
  std::string Text() {
    Restore();
    std::string text;
    // Descriptor 2 was a duplicate of the file's own and shared its offset, which now stands at
    // the end of the captured text. Without the rewind the loop would read nothing.
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  // Can be called twice, by Text() and then by the destructor: the -1 left by the first call makes
  // the second return. The flush has to come before dup2, or text still in the buffer would miss
  // the file.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  std::FILE* file_;
  int saved_ = -1;
};

// Gives each test a print server of its own and checks at the end that the device closed what it
// opened. Settings travel through the process environment, which later tests share, so names set
// in a test go into settings_ for TearDown to unset, unless the test unsets them itself.
class PrinterDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "alpha" sorts first, so a default that comes out right came from the server.
    ASSERT_EQ(
        server_.Start({"alpha", "store:default", "store2", "rejecting:reject", "stopped:stop"}),
        "");
    // No default from the person running the tests.
    UseServer(server_.address());
    named_ = std::make_unique<devices::JobNameScope>("picture.lua");
    devices::AddStandardDevices();
    // Taken after the devices are added, so whatever that leaves open belongs to the baseline and
    // is not reported as a leak.
    live_at_start_ = exec_layer::LiveCountsNow();
  }

  // Runs after the test body's locals are gone, so a DeviceRequest has already been destroyed when
  // the counts are compared, also after a failed ASSERT.
  void TearDown() override {
    EXPECT_TRUE(exec_layer::LiveCountsNow() == live_at_start_)
        << "a port, request or unit was left open";
    // A name may be listed several times when a loop sets the same unit again; unsetting a
    // variable that is already gone does no harm.
    for (const std::string& name : settings_) unsetenv(name.c_str());
    named_.reset();
    server_.Remove();
  }

  // Names the destination of `unit` for the rest of the test.
  void SetUnit(ULONG unit, const std::string& destination) {
    const std::string name = devices::PrinterUnitVariable(unit);
    setenv(name.c_str(), destination.c_str(), 1);
    settings_.push_back(name);
  }

  PrivateServer server_;
  // Its folder also takes the marker file that would appear if a shell ever ran a setting's value.
  print_peers::ClientHome home_;
  std::vector<std::string> settings_;
  // What exec_layer counted as live before the test body ran; TearDown expects the very same
  // counts.
  exec_layer::LiveCounts live_at_start_;
  std::unique_ptr<devices::JobNameScope> named_;  // as the host names a command's jobs
};

// The job id in a "request id is QUEUE-ID (1 file(s))" line, or 0.
int RequestId(const std::string& line, const std::string& queue) {
  const std::string head = "request id is " + queue + "-";
  const std::string tail = " (1 file(s))\n";
  // The size check demands at least one character between head and tail, which also keeps the
  // subtractions below from wrapping around.
  if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size()) return 0;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return 0;
  const std::string digits = line.substr(head.size(), line.size() - head.size() - tail.size());
  // A second line in the middle would bring a newline with it and fail here, so a result above 0
  // also proves that nothing else was said.
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(digits.c_str());
}

// Covers the ways a unit finds its queue: the server's default, a setting of its own, and a
// setting that overrides the default on unit 0. Each document must come out of the queue byte for
// byte as it went in.
TEST_F(PrinterDeviceTest, EachWriteIsOneCompletedJobOnTheUnitsDestination) {
  const struct {
    const char* label;
    ULONG unit;
    std::string setting;  // empty: none
    std::string queue;
    std::string document;
  } cases[] = {
      {"unit 0 is the server's default", 0, "", "store", kPdf},
      {"unit 3 from its setting", 3, "store2", "store2", LargeDocument()},
      {"unit 2 with PostScript", 2, "alpha", "alpha", kPostScript},
      {"unit 0 with a setting", 0, "store2", "store2", kPdf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.setting.empty()) SetUnit(c.unit, c.setting);
    const auto jobs_before = server_.Jobs();
    ASSERT_TRUE(jobs_before.has_value());

    StderrCapture captured;
    DeviceRequest request;
    ASSERT_EQ(request.Open("printer.device", c.unit), 0);
    EXPECT_EQ(request.Write(c.document), 0);
    // A successful write reports the full length, also for the document of 300 KB.
    EXPECT_EQ(request.Std()->io_Actual, c.document.size());
    request.Close();
    const std::string said = captured.Text();

    const int id = RequestId(said, c.queue);
    // The id is parsed from all of the captured text, so this fails as well when the device adds a
    // line to the one about the request.
    ASSERT_GT(id, 0) << "stderr: " << said;
    const auto job = server_.Finished(id);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(job->destination, c.queue);
    EXPECT_EQ(job->title, "picture.lua");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both documents, up to 300 KB of
    // binary, on a mismatch.
    EXPECT_TRUE(print_peers::ReadFile(server_.Stored(c.queue, id)) == c.document)
        << "the stored job differs from the document written";
    const auto jobs_after = server_.Jobs();
    ASSERT_TRUE(jobs_after.has_value());
    // Exactly one more job: a document sent in several pieces must not become several jobs.
    EXPECT_EQ(jobs_after->size(), jobs_before->size() + 1);
    // Units repeat in the table, so a setting must not outlive its case: a case for unit 0 without
    // a setting relies on the variable being unset.
    if (!c.setting.empty()) unsetenv(devices::PrinterUnitVariable(c.unit).c_str());
  }
}

TEST_F(PrinterDeviceTest, OpenFailsQuicklyWithOneLineSayingWhyAndLeavesNoJob) {
  enum class Server { kRunning, kStopped, kFrozen };
  // A name is only ever a name: nothing runs it.
  const std::string marker = home_.Path() + "/ran";
  // If this reached a shell, the part after the semicolon would create the marker file, whose
  // absence is checked at the end of the test.
  const std::string shell_words = "store;touch " + marker;
  const struct {
    const char* label;
    Server server;
    ULONG unit;
    const char* setting;  // null: none
    std::string says;     // in the line after "printer.device: unit N: "
  } cases[] = {
      {"unknown destination", Server::kRunning, 2, "no_such_queue",
       "destination \"no_such_queue\" does not exist"},
      {"rejecting queue", Server::kRunning, 5, "rejecting",
       "destination \"rejecting\" is not accepting jobs"},
      {"unit without a setting", Server::kRunning, 7, nullptr,
       "no destination set (KESTOVAR_PRINTER_UNIT7)\n"},
      // No shell can set KESTOVAR_PRINTER_UNIT-1.
      {"a negative unit", Server::kRunning, static_cast<ULONG>(-1), "alpha",
       "units are 0 or more (0 is the default destination, N is KESTOVAR_PRINTER_UNITN's)\n"},
      {"a setting with control characters", Server::kRunning, 6, "queue\nforged line\x1B[2J",
       "destination \"queue\\nforged line\\x1B[2J\" does not exist"},
      {"name with a shell's characters", Server::kRunning, 4, shell_words.c_str(),
       "destination \"" + shell_words + "\" does not exist"},
      {"printer found by DNS-SD alone", Server::kRunning, 3, "dnssd://Office._ipp._tcp.local/",
       "\"dnssd://Office._ipp._tcp.local/\" is not a printer URI this device takes (ipp:// or "
       "ipps://); a printer found by DNS-SD needs a queue on a print server\n"},
      {"server frozen", Server::kFrozen, 0, nullptr, "did not answer"},
      {"server stopped", Server::kStopped, 0, nullptr, "no print server answers at 127.0.0.1:"},
  };

  // A second server takes the freezing and stopping, so server_ stays up to show that no job was
  // left. The frozen case stands before the stopped one in the table because a frozen server can
  // be thawed and used again, while the stopped one is not started again.
  PrivateServer gone;
  ASSERT_EQ(gone.Start({"store:default"}), "");
  const auto jobs_before = server_.Jobs();
  ASSERT_TRUE(jobs_before.has_value());
  const auto files_before = server_.StoredFiles();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.setting != nullptr) SetUnit(c.unit, c.setting);
    // Lives for one turn of the loop, so the port stays taken until that case has been checked.
    std::optional<ClosedPort> closed;
    if (c.server == Server::kStopped) {
      gone.Stop();
      closed.emplace(gone.port());  // so that no other server starts there meanwhile
      UseServer(closed->address());
    } else if (c.server == Server::kFrozen) {
      // The kernel still completes connections for a stopped process that listens, so the connect
      // succeeds and the answer is what stays out. That is why this case expects other words than
      // the stopped server does.
      ASSERT_EQ(kill(gone.pid(), SIGSTOP), 0);
      UseServer(gone.address());
    }

    StderrCapture captured;
    DeviceRequest request;
    const auto start = Clock::now();
    const BYTE opened = request.Open("printer.device", c.unit);
    const auto took = Clock::now() - start;
    const std::string said = captured.Text();
    // Thawed before the checks, since the job list below has to come from this server and the next
    // case has to be able to stop it.
    if (c.server == Server::kFrozen) kill(gone.pid(), SIGCONT);
    UseServer(server_.address());

    EXPECT_EQ(opened, IOERR_OPENFAIL);
    EXPECT_EQ(request.Std()->io_Device, nullptr);
    EXPECT_LT(took, c.server == Server::kFrozen ? kFrozenBound : kFailureBound);
    // The unit prints as a signed number: 0xFFFFFFFF appears as "unit -1".
    const std::string prefix =
        "printer.device: unit " + std::to_string(static_cast<LONG>(c.unit)) + ": ";
    // rfind with position 0 looks at the start of the text alone, so this is a test for a prefix.
    EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // The first newline must be the last character. For empty text both sides are npos and compare
    // equal, so it is the prefix check above that catches a device that said nothing.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
    if (c.server == Server::kStopped) {
      EXPECT_NE(said.find("; point CUPS_SERVER at one (HOST:PORT) or start cupsd"),
                std::string::npos)
          << said;
    }
    // A request that waited in the frozen server's socket could still be carried out after the
    // thaw, so the jobs are counted now rather than while it was frozen.
    if (c.server == Server::kFrozen) {
      const auto jobs = gone.JobsOnceAnswering();  // it answers again once thawed
      ASSERT_TRUE(jobs.has_value());
      EXPECT_TRUE(jobs->empty());
    }
  }
  const auto jobs_after = server_.Jobs();
  ASSERT_TRUE(jobs_after.has_value());
  EXPECT_EQ(jobs_after->size(), jobs_before->size());
  EXPECT_EQ(server_.StoredFiles(), files_before);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The break comes between open and write, so the open's own checks pass and the write has to
// notice the failure by itself.
TEST_F(PrinterDeviceTest, WriteFailsWhenTheServerRefusesTheJobOrIsGone) {
  enum class Break { kQueueRejects, kServerStops };
  const struct {
    const char* label;
    Break what;
  } cases[] = {{"queue rejects jobs after the open", Break::kQueueRejects},
               {"server stopped after the open", Break::kServerStops}};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PrivateServer gone;
    ULONG unit = 3;
    SetUnit(unit, "store2");
    if (c.what == Break::kServerStops) {
      ASSERT_EQ(gone.Start({"store:default"}), "");
      UseServer(gone.address());
      // Unit 0 has no setting here and so goes to the default queue of the server about to stop;
      // unit 3 serves the case where the queue rejects.
      unit = 0;
    }
    const auto jobs_before = server_.Jobs();
    ASSERT_TRUE(jobs_before.has_value());
    const auto files_before = server_.StoredFiles();

    StderrCapture captured;
    DeviceRequest request;
    ASSERT_EQ(request.Open("printer.device", unit), 0);
    if (c.what == Break::kQueueRejects) {
      ASSERT_TRUE(server_.Queue("reject", "store2"));
    } else {
      // The device is already open at this point, so what it learned from the server during the
      // open no longer holds.
      gone.Stop();
    }
    const auto start = Clock::now();
    const BYTE written = request.Write(kPdf);
    EXPECT_LT(Clock::now() - start, kFailureBound);
    request.Close();
    const std::string said = captured.Text();
    UseServer(server_.address());
    // Leaves the queue accepting whichever case ran; after the stopped server's case it was
    // accepting already and nothing changes.
    server_.Queue("accept", "store2");

    EXPECT_EQ(written, devices::PrinterDevice::kJobFailed);
    // A failed write reports 0 bytes, not a partial count, so a caller cannot take part of the
    // document for printed.
    EXPECT_EQ(request.Std()->io_Actual, 0u);
    const std::string prefix = "printer.device: unit " + std::to_string(unit) + ": ";
    EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
    const auto jobs_after = server_.Jobs();
    ASSERT_TRUE(jobs_after.has_value());
    EXPECT_EQ(jobs_after->size(), jobs_before->size());
    EXPECT_EQ(server_.StoredFiles(), files_before);
  }
}

// One open request goes through all the commands in turn, which also shows that a refused command
// leaves the unit usable for the next.
TEST_F(PrinterDeviceTest, OnlyAWriteWithBytesMakesAJob) {
  const auto jobs_before = server_.Jobs();
  ASSERT_TRUE(jobs_before.has_value());
  StderrCapture captured;
  DeviceRequest request;
  ASSERT_EQ(request.Open("printer.device", 0), 0);
  const UWORD commands[] = {CMD_INVALID, CMD_RESET, CMD_READ, 42};
  for (const UWORD command : commands) {
    SCOPED_TRACE(command);
    EXPECT_EQ(request.Send(command, kPdf), IOERR_NOCMD);
    EXPECT_EQ(request.Std()->io_Actual, 0u);
  }
  // An empty write succeeds without reaching the server as a job and without a word on stderr.
  EXPECT_EQ(request.Write(""), 0);
  EXPECT_EQ(request.Std()->io_Actual, 0u);
  request.Close();
  EXPECT_EQ(captured.Text(), "");
  const auto jobs_after = server_.Jobs();
  ASSERT_TRUE(jobs_after.has_value());
  EXPECT_EQ(jobs_after->size(), jobs_before->size());
}

// A stopped queue still accepts jobs, so open and write succeed and the device adds a second line
// to say why no paper comes.
TEST_F(PrinterDeviceTest, AStoppedDestinationHoldsTheJobAndSaysSo) {
  SetUnit(1, "stopped");
  StderrCapture captured;
  DeviceRequest request;
  ASSERT_EQ(request.Open("printer.device", 1), 0);
  EXPECT_EQ(request.Write(kPdf), 0);
  request.Close();
  const std::string said = captured.Text();

  // Without any newline, npos + 1 wraps to 0, the first line becomes empty, RequestId gives 0 and
  // the ASSERT below stops the test.
  const size_t first_line = said.find('\n') + 1;
  const int id = RequestId(said.substr(0, first_line), "stopped");
  ASSERT_GT(id, 0) << said;
  EXPECT_EQ(said.substr(first_line),
            "printer.device: unit 1: destination \"stopped\" is stopped: the job waits until it "
            "is started again\n");
  const auto jobs = server_.Jobs();
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 1u);
  // The job stays pending, which is why this test reads the job list instead of waiting for the
  // job to finish.
  EXPECT_EQ(jobs->front().state, IPP_JSTATE_PENDING);
}

// What the operator gave as the reason reaches the line.
TEST_F(PrinterDeviceTest, TheOperatorsReasonReachesTheLine) {
  // Rejecting and disabling act at different points: a rejecting queue fails the open, while a
  // disabled one takes the job and holds it. Each has its own wording with the reason in brackets.
  ASSERT_TRUE(server_.Queue("reject", "store2", "out of paper"));
  ASSERT_TRUE(server_.Queue("disable", "alpha", "toner low"));
  SetUnit(1, "store2");
  SetUnit(2, "alpha");
  // One capture spans both units, so the lines are searched for anywhere in the text and not at
  // its start.
  StderrCapture captured;
  DeviceRequest rejected;
  EXPECT_EQ(rejected.Open("printer.device", 1), IOERR_OPENFAIL);
  DeviceRequest stopped;
  ASSERT_EQ(stopped.Open("printer.device", 2), 0);
  EXPECT_EQ(stopped.Write(kPdf), 0);
  stopped.Close();
  const std::string said = captured.Text();
  EXPECT_NE(said.find("printer.device: unit 1: destination \"store2\" is not accepting jobs (out "
                      "of paper)\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("printer.device: unit 2: destination \"alpha\" is stopped (toner low): the "
                      "job waits until it is started again\n"),
            std::string::npos)
      << said;
  const auto jobs = server_.Jobs();
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 1u);
  http_t* http = httpConnect2("127.0.0.1", server_.port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                              1, 5000, nullptr);
  ASSERT_NE(http, nullptr);
  // The job would otherwise stay held on the disabled queue. The last argument asks the server to
  // purge it, not just to cancel it.
  EXPECT_EQ(cupsCancelJob2(http, "alpha", jobs->front().id, 1), IPP_STATUS_OK);
  httpClose(http);
}

// The format is checked before any data is sent, so the printer ends up with no job. The whole
// text is compared because the line hands the user a command to copy, with the printer's URI
// filled in.
TEST_F(PrinterDeviceTest, APrinterByUriThatTakesNoPdfIsRefusedAtOpen) {
  print_peers::IppPrinter printer;
  ASSERT_EQ(printer.Start("image/pwg-raster"), "");
  SetUnit(4, printer.uri());
  StderrCapture captured;
  DeviceRequest request;
  EXPECT_EQ(request.Open("printer.device", 4), IOERR_OPENFAIL);
  EXPECT_EQ(captured.Text(), "printer.device: unit 4: printer " + printer.uri() +
                                 " does not take PDF (application/pdf); a queue on a print "
                                 "server converts for it: lpadmin -p NAME -v " +
                                 printer.uri() + " -m everywhere -E\n");
  const auto jobs = printer.Jobs();
  ASSERT_TRUE(jobs.has_value());
  EXPECT_TRUE(jobs->empty());
}

// A printer URI's password never reaches stderr, whether the print
// succeeds, is refused or fails, nor the printer's own texts: the URI
// sent holds no credentials, and what the printer says is scrubbed.
TEST_F(PrinterDeviceTest, APrinterUrisPasswordIsNeverShown) {
  print_peers::IppPrinter raster;
  ASSERT_EQ(raster.Start("image/pwg-raster"), "");
  // This peer asks for the user name and password, so the first case prints only if the
  // credentials of the URI do reach it; hiding them from the messages must not mean losing them.
  print_peers::HostileIppPeer asking("auth", "user:secret");
  ASSERT_NE(asking.port(), 0) << asking.Log();
  const auto with_password = [](const std::string& address, const std::string& path) {
    return "ipp://user:secret@" + address + path;
  };
  const std::string raster_address = "localhost:" + std::to_string(raster.port());
  // Each text is matched as a prefix. The one for the missing printer stops after the colon,
  // leaving the reason that follows open. The user name stays visible in the URI; the password and
  // its colon are what is dropped.
  const struct {
    const char* label;
    std::string uri;
    bool prints;
    std::string said;
  } cases[] = {
      {"printed", with_password(asking.address(), "/ipp/print"), true,
       "printer.device: unit 4: job 1 accepted by printer ipp://user@" + asking.address() +
           "/ipp/print\n"},
      {"takes no PDF", with_password(raster_address, "/ipp/print"), false,
       "printer.device: unit 4: printer ipp://user@" + raster_address +
           "/ipp/print does not take PDF (application/pdf); a queue on a print server converts "
           "for it: lpadmin -p NAME -v ipp://user@" +
           raster_address + "/ipp/print -m everywhere -E\n"},
      {"no such printer", with_password(raster_address, "/nosuch"), false,
       "printer.device: unit 4: cannot query printer ipp://user@" + raster_address + "/nosuch: "},
      {"a password with control characters", "ipp://user:se%0Acret@" + asking.address() + "/x",
       false,
       "printer.device: unit 4: cannot query printer ipp://user@" + asking.address() +
           "/x: printer ipp://user@" + asking.address() +
           "/x refused the user name and password of its URI\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUnit(4, c.uri);
    StderrCapture captured;
    DeviceRequest request;
    const BYTE opened = request.Open("printer.device", 4);
    // The request may be written to only after a successful open; whether the open should have
    // succeeded is checked below, together with the text.
    if (opened == 0) {
      EXPECT_EQ(request.Write(kPdf), 0);
    }
    request.Close();
    const std::string said = captured.Text();
    EXPECT_EQ(opened == 0, c.prints) << said;
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
    EXPECT_EQ(said.find("secret"), std::string::npos) << said;
    // In the last case %0A decodes to a newline that splits the word, so a search for the whole
    // word would miss a leak; its second half would still give it away.
    EXPECT_EQ(said.find("cret"), std::string::npos) << said;
  }
  EXPECT_EQ(asking.Received().find("secret"), std::string::npos);
}

// KESTOVAR_PRINTER_BOUND bounds the whole open, however the peer trickles.
TEST_F(PrinterDeviceTest, ATricklingPeerFailsTheOpenAtTheSetBound) {
  // A peer that keeps sending a little never lets a timeout on silence run out, so it takes a
  // bound on the whole operation to end the open.
  print_peers::HostileListener trickler(print_peers::HostileListener::Mode::kTrickle);
  ASSERT_NE(trickler.port(), 0);
  SetUnit(6, "ipp://" + trickler.address() + "/ipp/print");
  SetUnit(7, "store");  // on the trickling "print server"
  settings_.push_back("KESTOVAR_PRINTER_BOUND");
  setenv("KESTOVAR_PRINTER_BOUND", "2", 1);
  // Unit 6 reaches the peer directly by its URI, unit 7 by a queue name with the peer in the print
  // server's place, so both ways to a destination are held to the bound.
  for (const ULONG unit : {6u, 7u}) {
    SCOPED_TRACE(unit);
    if (unit == 7) UseServer(trickler.address());
    StderrCapture captured;
    DeviceRequest request;
    const auto start = Clock::now();
    EXPECT_EQ(request.Open("printer.device", unit), IOERR_OPENFAIL);
    const auto took = Clock::now() - start;
    const std::string said = captured.Text();
    // The lower limit, 1.9 s with the slack, shows that the bound ended the open and not some
    // earlier error; the upper one leaves 2 s for cancelling.
    EXPECT_GE(took, seconds(2) - std::chrono::milliseconds(100));
    EXPECT_LT(took, seconds(4));
    EXPECT_NE(said.find("did not finish within the bound of 2 s\n"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
  }
  UseServer(server_.address());
}

// KESTOVAR_PRINTER_OPTIONS for every unit, KESTOVAR_PRINTER_UNITn_OPTIONS
// over it for one; what the printer does not take fails the open, saying
// which setting holds it.
TEST_F(PrinterDeviceTest, EachUnitsJobsCarryItsOptions) {
  print_peers::IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  SetUnit(4, printer.uri());
  SetUnit(5, printer.uri());
  // Listed for TearDown before they are set, so an ASSERT that fails further down cannot leave
  // them to later tests.
  for (const char* name : {devices::kPrinterOptionsVariable, "KESTOVAR_PRINTER_UNIT4_OPTIONS"}) {
    settings_.push_back(name);
  }
  // The two settings merge option by option: unit 4 gets copies=3 from its own and keeps the
  // common media, while unit 5 gets copies=2 and the same media.
  setenv(devices::kPrinterOptionsVariable, "copies=2 media=iso_a4_210x297mm", 1);
  setenv("KESTOVAR_PRINTER_UNIT4_OPTIONS", "copies=3", 1);
  std::vector<int> ids;
  for (const ULONG unit : {4u, 5u}) {
    StderrCapture captured;
    DeviceRequest request;
    ASSERT_EQ(request.Open("printer.device", unit), 0) << captured.Text();
    EXPECT_EQ(request.Write(kPdf), 0);
    request.Close();
    const std::string said = captured.Text();
    // After a line that the printer was busy, when it still was.
    const std::string head = "printer.device: unit " + std::to_string(unit) + ": job ";
    const size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    // Skips the head and reads the digits after it; atoi stops at the first character that is not
    // one, so "job 2 accepted" gives 2.
    ids.push_back(std::atoi(said.c_str() + at + head.size()));
  }
  ASSERT_TRUE(printer.Settled().has_value());
  const auto four = printer.JobAttributes(ids[0]);
  const auto five = printer.JobAttributes(ids[1]);
  ASSERT_TRUE(four.has_value() && five.has_value());
  EXPECT_EQ(four->at("copies"), "3");
  EXPECT_EQ(five->at("copies"), "2");
  EXPECT_EQ(four->at("media"), "iso_a4_210x297mm");
  EXPECT_EQ(five->at("media"), "iso_a4_210x297mm");
  EXPECT_EQ(four->at("job-name"), "picture.lua");

  // A value is only ever a value: nothing runs it.
  const std::string marker = home_.Path() + "/ran";
  // The setting named in brackets is the one the refused value came from: copies=1000 is blamed on
  // the common setting because the unit's own is empty. The quotes in the last case keep the blank
  // inside one value and are not part of it.
  const struct {
    const char* every;
    std::string own;
    std::string says;
  } refused[] = {
      {"copies=2", "sides=two-sided-long-edge",
       "sides=two-sided-long-edge (KESTOVAR_PRINTER_UNIT4_OPTIONS); it takes sides: one-sided\n"},
      {"copies=1000", "", "copies=1000 (KESTOVAR_PRINTER_OPTIONS); it takes copies: 1-999\n"},
      {"copies=2", "media=\"a4;touch " + marker + "\"",
       "media=a4;touch " + marker + " (KESTOVAR_PRINTER_UNIT4_OPTIONS); it takes media: "},
  };
  const auto jobs_before = printer.Jobs();
  ASSERT_TRUE(jobs_before.has_value());
  for (const auto& c : refused) {
    SCOPED_TRACE(c.says);
    // Both settings are written anew for each case, so nothing carries over from the jobs above or
    // from the case before.
    setenv(devices::kPrinterOptionsVariable, c.every, 1);
    setenv("KESTOVAR_PRINTER_UNIT4_OPTIONS", c.own.c_str(), 1);
    StderrCapture captured;
    DeviceRequest request;
    EXPECT_EQ(request.Open("printer.device", 4), IOERR_OPENFAIL);
    const std::string said = captured.Text();
    EXPECT_EQ(
        said.rfind("printer.device: unit 4: printer " + printer.uri() + " does not take " + c.says,
                   0),
        0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
  }
  const auto jobs_after = printer.Jobs();
  ASSERT_TRUE(jobs_after.has_value());
  EXPECT_EQ(jobs_after->size(), jobs_before->size());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Without the fixture there is no TearDown to clean up, so the test unsets its variables itself,
// before the first check of their values.
TEST(PrinterOptionsTest, EachUnitHasASettingOfItsOwn) {
  EXPECT_EQ(devices::PrinterUnitOptionsVariable(0), "KESTOVAR_PRINTER_UNIT0_OPTIONS");
  EXPECT_EQ(devices::PrinterUnitOptionsVariable(7), "KESTOVAR_PRINTER_UNIT7_OPTIONS");
  EXPECT_EQ(devices::PrinterUnitOptionsVariable(0xFFFFFFFF), "KESTOVAR_PRINTER_UNIT-1_OPTIONS");
  setenv("KESTOVAR_PRINTER_OPTIONS", "copies=2 sides=one-sided", 1);
  setenv("KESTOVAR_PRINTER_UNIT-1_OPTIONS", "copies=4 media=iso_a5_148x210mm", 1);
  // Unit 0xFFFFFFFF is read as -1 and so finds the setting with -1 in its name; unit 3 has none
  // and gets the common options alone.
  const devices::JobOptions own = devices::PrinterUnitOptions(0xFFFFFFFF);
  const devices::JobOptions every = devices::PrinterUnitOptions(3);
  unsetenv("KESTOVAR_PRINTER_OPTIONS");
  unsetenv("KESTOVAR_PRINTER_UNIT-1_OPTIONS");
  // The variables are gone by now, so the options must hold what was read when they were made. The
  // unit's copies=4 wins over the common 2, while sides comes through from the common setting with
  // its origin kept.
  EXPECT_STREQ(own.Find("copies"), "4");
  EXPECT_STREQ(own.Find("sides"), "one-sided");
  EXPECT_EQ(own.OriginOf("media"), "KESTOVAR_PRINTER_UNIT-1_OPTIONS");
  EXPECT_EQ(own.OriginOf("sides"), "KESTOVAR_PRINTER_OPTIONS");
  EXPECT_STREQ(every.Find("copies"), "2");
  EXPECT_EQ(every.Find("media"), nullptr);
  // A new call reads the environment again and now finds nothing.
  EXPECT_TRUE(devices::PrinterUnitOptions(3).empty());
}

// Both numbers are checked strictly: blanks, signs, a missing or zero rate and a number too large
// to hold are refused, not rounded or cut to fit. The limit itself is allowed: 86400 passes and
// 86401 does not.
TEST(PrinterBoundsTest, TheSettingIsSecondsAndAnOptionalRate) {
  const struct {
    const char* setting;  // null: unset
    long long fixed_ms;   // -1: refused
    // The setting gives KiB: "5,1024" means 5000 ms and 1024 * 1024 bytes per second, while "5"
    // alone keeps the default rate of 256 KiB.
    std::size_t bytes_per_second;
  } cases[] = {
      {nullptr, 60000, 256 * 1024},
      {"", 60000, 256 * 1024},
      {"5", 5000, 256 * 1024},
      {"5,1024", 5000, 1024 * 1024},
      {"86400,1", 86400000, 1024},
      {"0", -1, 0},
      {"-3", -1, 0},
      {"5,", -1, 0},
      {"5,0", -1, 0},
      {"5 ", -1, 0},
      {"ten", -1, 0},
      {"86401", -1, 0},
      {"99999999999999999999", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "(unset)");
    if (c.setting != nullptr) {
      setenv("KESTOVAR_PRINTER_BOUND", c.setting, 1);
    } else {
      unsetenv("KESTOVAR_PRINTER_BOUND");
    }
    std::string why;
    const auto bounds = devices::PrinterBounds(&why);
    if (c.fixed_ms < 0) {
      EXPECT_FALSE(bounds.has_value());
      // No refused case has a null setting, so adding it to the string is valid here; a new
      // refused case has to keep to that.
      EXPECT_EQ(why, std::string("KESTOVAR_PRINTER_BOUND=") + c.setting +
                         " is not SECONDS or SECONDS,KIB_PER_SECOND (1-86400, 1-1048576)");
    } else {
      ASSERT_TRUE(bounds.has_value()) << why;
      EXPECT_EQ(bounds->fixed.count(), c.fixed_ms);
      EXPECT_EQ(bounds->bytes_per_second, c.bytes_per_second);
      // The wait for a single answer stays the same whatever the setting says.
      EXPECT_EQ(bounds->wait, devices::PrinterDevice::kServerTimeout);
    }
  }
  unsetenv("KESTOVAR_PRINTER_BOUND");
}

TEST(PrinterUnitSettingTest, UnitsAreSignedNumbersInTheSettingsName) {
  const struct {
    ULONG unit;
    const char* variable;
    const char* setting;  // null: unset
    // An empty string means the server's default and occurs for unit 0 alone; nullopt means that
    // the unit has no destination, which makes an open fail.
    std::optional<std::string> destination;
  } cases[] = {
      {0, "KESTOVAR_PRINTER_UNIT0", nullptr, ""},
      {0, "KESTOVAR_PRINTER_UNIT0", "", ""},
      {0, "KESTOVAR_PRINTER_UNIT0", "office/duplex", "office/duplex"},
      {3, "KESTOVAR_PRINTER_UNIT3", "store2", "store2"},
      {3, "KESTOVAR_PRINTER_UNIT3", nullptr, std::nullopt},
      {3, "KESTOVAR_PRINTER_UNIT3", "", std::nullopt},
      {0xFFFFFFFF, "KESTOVAR_PRINTER_UNIT-1", "laser", "laser"},
      {0x80000000, "KESTOVAR_PRINTER_UNIT-2147483648", nullptr, std::nullopt},
      {0x7FFFFFFF, "KESTOVAR_PRINTER_UNIT2147483647", "x", "x"},
  };
  // The values at the edges show the signed reading: 0x7FFFFFFF is the largest positive unit and
  // 0x80000000, one more, becomes -2147483648.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ(devices::PrinterUnitVariable(c.unit), c.variable);
    if (c.setting != nullptr) setenv(c.variable, c.setting, 1);
    EXPECT_EQ(devices::PrinterUnitDestination(c.unit), c.destination);
    // The same variable comes back in later cases, some of which expect it unset.
    unsetenv(c.variable);
  }
}

TEST(JobNameTest, IsTheInnermostScopesOnItsThreadAndKestovarOutsideAny) {
  EXPECT_EQ(devices::CurrentJobName(), "kestovar");
  {
    const devices::JobNameScope script("print-picture.lua");
    EXPECT_EQ(devices::CurrentJobName(), "print-picture.lua");
    {
      const devices::JobNameScope chosen("holiday.jpg");
      EXPECT_EQ(devices::CurrentJobName(), "holiday.jpg");
      // An empty name does not hide the one around it, so a job never ends up without a title
      // through such a scope.
      const devices::JobNameScope empty("");
      EXPECT_EQ(devices::CurrentJobName(), "holiday.jpg");
    }
    // The inner scopes ended in reverse order, and the outer name is back.
    EXPECT_EQ(devices::CurrentJobName(), "print-picture.lua");
    std::string elsewhere;
    // A new thread starts without any scope, even though one is open on the thread that made it.
    // The join makes the string complete before it is read.
    std::thread([&elsewhere] { elsewhere = devices::CurrentJobName(); }).join();
    EXPECT_EQ(elsewhere, "kestovar");
  }
  EXPECT_EQ(devices::CurrentJobName(), "kestovar");
}

}  // namespace
