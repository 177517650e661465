// linux/devices/cups_client against a printer reached by its URI (a real
// ippeveprinter), a private print server, and listeners that misbehave:
// each case bounded in time and ending with nothing left on the peer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "linux/devices/cups_client.h"
#include "tests/support/hostile_ipp_peer.h"
#include "tests/support/hostile_listener.h"
#include "tests/support/ipp_printer.h"
#include "tests/support/print_server.h"

namespace devices {
namespace {

using print_peers::Clock;
using print_peers::HostileIppPeer;
using print_peers::HostileListener;
using print_peers::IppPrinter;
using print_peers::PrivateServer;
using print_peers::ReadFile;
using print_peers::UseServer;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kWait{1500};
constexpr milliseconds kCancel{1500};
constexpr seconds kFixed{20};

CupsBounds Bounds() {
  CupsBounds bounds;
  bounds.wait = kWait;
  bounds.fixed = kFixed;
  bounds.bytes_per_second = 64 * 1024 * 1024;  // the fixed part rules
  bounds.cancel = kCancel;
  return bounds;
}

// A document of `size` bytes that starts as PDF does; the rest does not
// compress, as a photograph's does not.
std::string Document(std::size_t size) {
  std::string document = "%PDF-1.4\n";
  document.reserve(size);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  while (document.size() < size) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (int i = 0; i < 8 && document.size() < size; ++i) {
      document += static_cast<char>(state >> (8 * i));
    }
  }
  return document;
}

// What a 12 MP picture makes: about 2.7 bytes a pixel.
const std::string& TwelveMegapixelDocument() {
  static const std::string document = Document(12'000'000 * 27 / 10);
  return document;
}

const std::string kSmallPdf =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

class CupsPeersTest : public ::testing::Test {
 protected:
  // A running printer taking `formats`, or the test is over.
  void StartPrinter(IppPrinter& printer, const std::string& formats, int print_seconds = 0) {
    ASSERT_EQ(printer.Start(formats, print_seconds), "");
  }

  print_peers::ClientHome home_;
};

TEST_F(CupsPeersTest, APrinterByItsUriKeepsTheDocumentUnchangedAsOneJob) {
  IppPrinter printer;
  StartPrinter(printer, "application/pdf");
  if (HasFatalFailure()) return;
  CupsTarget target;
  const CupsResult opened = target.Open(printer.uri(), Bounds());
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_TRUE(target.is_printer());
  EXPECT_EQ(target.peer(), "printer " + printer.uri());
  const std::string document = Document(300 * 1024);
  const CupsJobResult job = target.Submit(document.data(), document.size(), "picture.lua");
  ASSERT_TRUE(job.ok()) << job.error;

  const auto jobs = printer.Settled();
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ(jobs->front().id, job.job_id);
  EXPECT_EQ(jobs->front().state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(jobs->front().title, "picture.lua");
  const auto kept = printer.Kept(job.job_id);
  EXPECT_EQ(kept.extension(), ".pdf") << kept;
  EXPECT_TRUE(ReadFile(kept) == document) << "the printer kept other bytes than were sent";
}

TEST_F(CupsPeersTest, APrinterThatTakesNoPdfIsRefusedAtOpenWithNoJob) {
  IppPrinter printer;
  StartPrinter(printer, "image/pwg-raster");
  if (HasFatalFailure()) return;
  CupsTarget target;
  const CupsResult opened = target.Open(printer.uri(), Bounds());
  EXPECT_EQ(opened.status, CupsStatus::kUnsupported) << opened.error;
  EXPECT_EQ(opened.error, "printer " + printer.uri() +
                              " does not take PDF (application/pdf); a queue on a print server "
                              "converts for it: lpadmin -p NAME -v " +
                              printer.uri() + " -m everywhere -E");
  EXPECT_EQ(target.Submit(kSmallPdf.data(), kSmallPdf.size(), "x").status,
            CupsStatus::kInvalidArgument);
  const auto jobs = printer.Jobs();
  ASSERT_TRUE(jobs.has_value());
  EXPECT_TRUE(jobs->empty());
}

TEST_F(CupsPeersTest, ABusyPrinterIsTriedAgainUntilItTakesTheJob) {
  IppPrinter printer;
  StartPrinter(printer, "application/pdf", 3);
  if (HasFatalFailure()) return;
  std::vector<std::string> told;
  std::vector<int> ids;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    CupsBounds bounds = Bounds();
    bounds.fixed = seconds(20);  // the printer prints for 3 s
    bounds.on_busy = [&told](const std::string& line) { told.push_back(line); };
    CupsTarget target;
    ASSERT_TRUE(target.Open(printer.uri(), std::move(bounds)).ok());
    const CupsJobResult job = target.Submit(kSmallPdf.data(), kSmallPdf.size(), "busy");
    ASSERT_TRUE(job.ok()) << job.error;
    ids.push_back(job.job_id);
  }
  ASSERT_EQ(told.size(), 1u) << "the second print waits, and says so once";
  EXPECT_EQ(told[0].rfind("printer " + printer.uri() + " is busy (", 0), 0u) << told[0];
  const auto jobs = printer.Settled();
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 2u);
  for (const auto& job : *jobs) EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << job.id;
}

// A print server or a printer frozen (SIGSTOP) or killed while a 12 MP
// document is on its way: the call ends within its bounds, says why, and
// the job is cancelled (once the peer runs again) or gone with the peer.
// A frozen printer cannot answer the cancel in time; it finds the cancel
// queued when it runs again, while it still prints what it got.
TEST_F(CupsPeersTest, APeerFrozenOrKilledMidTransferLeavesNoJob) {
  const struct {
    const char* label;
    bool printer;
    int signal;
    CupsStatus status;
    std::string says;
  } cases[] = {
      {"server frozen", false, SIGSTOP, CupsStatus::kServerUnreachable,
       "stopped taking the document of job "},
      {"server killed", false, SIGKILL, CupsStatus::kTransferFailed,
       "lost the connection to print server "},
      {"printer frozen", true, SIGSTOP, CupsStatus::kServerUnreachable,
       "stopped taking the document of job "},
      {"printer killed", true, SIGKILL, CupsStatus::kTransferFailed,
       "lost the connection to printer "},
  };
  const std::string& document = TwelveMegapixelDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PrivateServer server;
    IppPrinter printer;
    std::string destination = "store";
    pid_t peer = -1;
    if (c.printer) {
      // A printer takes a while to print: long enough for the cancel that
      // waited in its queue to reach it once it runs again.
      StartPrinter(printer, "application/pdf", 3);
      if (HasFatalFailure()) return;
      destination = printer.uri();
      peer = printer.pid();
    } else {
      ASSERT_EQ(server.Start({"store:default"}), "");
      UseServer(server.address());
      peer = server.pid();
    }
    CupsBounds bounds = Bounds();
    bool signalled = false;
    bounds.on_sent = [&](std::size_t sent) {
      if (!signalled && sent >= 4 * 1024 * 1024) signalled = kill(peer, c.signal) == 0;
    };
    CupsTarget target;
    ASSERT_TRUE(target.Open(destination, std::move(bounds)).ok());
    const auto start = Clock::now();
    const CupsJobResult job = target.Submit(document.data(), document.size(), "big");
    const auto took = Clock::now() - start;
    kill(peer, SIGCONT);

    EXPECT_TRUE(signalled);
    EXPECT_EQ(job.status, c.status) << job.error;
    EXPECT_NE(job.error.find(c.says), std::string::npos) << job.error;
    EXPECT_LT(took, kWait + kCancel + seconds(3));
    if (c.signal == SIGSTOP && !c.printer) {
      // cupsd answers again once thawed; the job was purged.
      const std::optional<std::vector<print_peers::Job>> jobs = server.JobsOnceAnswering();
      ASSERT_TRUE(jobs.has_value());
      EXPECT_TRUE(jobs->empty()) << jobs->size() << " job(s) left, job " << jobs->front().id
                                 << " in state " << jobs->front().state;
      EXPECT_TRUE(server.StoredFiles().empty());
    } else if (c.signal == SIGSTOP) {
      const auto jobs = printer.Settled();
      ASSERT_TRUE(jobs.has_value());
      for (const auto& left : *jobs) EXPECT_NE(left.state, IPP_JSTATE_COMPLETED) << left.id;
    }
  }
}

// A peer that answers one byte every half second passes every single wait;
// only the bound on the whole call ends it.
TEST_F(CupsPeersTest, ATricklingPeerEndsAtTheWholeCallBound) {
  HostileListener trickler(HostileListener::Mode::kTrickle);
  ASSERT_NE(trickler.port(), 0);
  for (const bool by_uri : {false, true}) {
    SCOPED_TRACE(by_uri ? "printer URI" : "print server");
    UseServer(trickler.address());
    CupsBounds bounds = Bounds();
    bounds.fixed = seconds(3);
    CupsTarget target;
    const auto start = Clock::now();
    const CupsResult opened = target.Open(
        by_uri ? "ipp://" + trickler.address() + "/ipp/print" : "store", std::move(bounds));
    const auto took = Clock::now() - start;
    EXPECT_EQ(opened.status, CupsStatus::kTimedOut) << opened.error;
    EXPECT_NE(opened.error.find("did not finish within the bound of 3 s"), std::string::npos)
        << opened.error;
    EXPECT_GE(took, seconds(3) - milliseconds(100));
    EXPECT_LT(took, seconds(3) + seconds(2));
  }
}

// The credentials of the URI go to a printer that asks for them, as Basic
// authentication, and nowhere else: not in the URI sent, nor in a text.
TEST_F(CupsPeersTest, APrinterThatAsksForCredentialsGetsThoseOfItsUri) {
  HostileIppPeer printer("auth", "user:se:cret");
  ASSERT_NE(printer.port(), 0) << printer.Log();
  CupsTarget target;
  const CupsResult opened =
      target.Open("ipp://user:se%3Acret@" + printer.address() + "/ipp/print", Bounds());
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_EQ(target.peer(), "printer ipp://user@" + printer.address() + "/ipp/print");
  const CupsJobResult job = target.Submit(kSmallPdf.data(), kSmallPdf.size(), "x");
  ASSERT_TRUE(job.ok()) << job.error;
  const std::string received = printer.Received();
  EXPECT_NE(received.find("Authorization: Basic dXNlcjpzZTpjcmV0\r\n"), std::string::npos);
  EXPECT_NE(received.find(kSmallPdf), std::string::npos);
  EXPECT_EQ(received.find("cret"), std::string::npos) << "the password went out in clear";
  EXPECT_EQ(received.find("user:"), std::string::npos);
}

// A printer that takes the job, then trickles its answer to the document:
// Submit ends at its bound, and the job is cancelled over a fresh
// connection within the cancel's own bound.
TEST_F(CupsPeersTest, APrinterTricklingItsAnswerToTheDocumentEndsAtTheBound) {
  HostileIppPeer printer("trickle-job");
  ASSERT_NE(printer.port(), 0) << printer.Log();
  CupsBounds bounds = Bounds();
  bounds.fixed = seconds(3);
  CupsTarget target;
  ASSERT_TRUE(target.Open("ipp://" + printer.address() + "/ipp/print", std::move(bounds)).ok());
  const auto start = Clock::now();
  const CupsJobResult job = target.Submit(kSmallPdf.data(), kSmallPdf.size(), "x");
  const auto took = Clock::now() - start;
  EXPECT_EQ(job.status, CupsStatus::kTimedOut) << job.error;
  EXPECT_EQ(job.error, "printer ipp://" + printer.address() +
                           "/ipp/print did not take the document of job 1: printer ipp://" +
                           printer.address() + "/ipp/print did not finish within the bound of 3 s");
  EXPECT_GE(took, seconds(3) - milliseconds(100));
  EXPECT_LT(took, seconds(3) + kCancel + seconds(1));
  EXPECT_EQ(printer.Cancels(), "cancel\n");
}

TEST_F(CupsPeersTest, NothingListeningAtAPrinterUriSaysSo) {
  PrivateServer gone;
  ASSERT_EQ(gone.Start({"store:default"}), "");
  gone.Stop();
  const print_peers::ClosedPort closed(gone.port());
  CupsTarget target;
  const CupsResult opened =
      target.Open("ipp://u:secret@" + closed.address() + "/ipp/print", Bounds());
  EXPECT_EQ(opened.status, CupsStatus::kServerUnreachable) << opened.error;
  EXPECT_EQ(opened.error, "no printer answers at " + closed.address());
}

TEST_F(CupsPeersTest, AServerThatRefusesTheListOfDestinationsSaysSo) {
  HostileListener forbidding(HostileListener::Mode::kForbid);
  ASSERT_NE(forbidding.port(), 0);
  UseServer(forbidding.address());
  CupsTarget target;
  const CupsResult opened = target.Open("", Bounds());
  EXPECT_EQ(opened.status, CupsStatus::kRefused) << opened.error;
  EXPECT_EQ(opened.error.rfind("print server " + forbidding.address() +
                                   " refused the request for its destinations: ",
                               0),
            0u)
      << opened.error;
}

// Each way an IPP peer can misbehave, for a printer reached by its URI and
// for a print server: Open and Submit together end within the bound (plus
// the cancel's), fail with one line that says which, and never show or
// send the password of the URI.
constexpr const char* kPastBound = "did not finish within the bound of 3 s";

struct HostileCase {
  const char* mode;
  bool printer;
  CupsStatus status;
  const char* says;
};

// Under qemu-user the kernel's count of the bytes a socket received
// (TCP_INFO) does not come through, so there an endless answer is ended by
// the bound rather than by its size cap: both end the call in time.
bool EndedByTheBoundHere(const HostileCase& c) {
  return !std::string(PRINTER_PROGRAM_RUNNER).empty() && std::string(c.mode) == "endless-body";
}

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.mode << (c.printer ? " by URI" : " as a print server");
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
  std::string name = std::string(info.param.printer ? "Printer_" : "Server_") + info.param.mode;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class HostilePeerTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  print_peers::ClientHome home_;
};

TEST_P(HostilePeerTest, EndsWithinTheBoundWithOneLineAndNoSecret) {
  const HostileCase& c = GetParam();
  HostileIppPeer peer(c.mode, "user:other");
  ASSERT_NE(peer.port(), 0) << peer.Log();
  UseServer(peer.address());
  const std::string uri = "ipp://user:secret@" + peer.address() + "/ipp/print";
  CupsBounds bounds = Bounds();
  bounds.fixed = seconds(3);
  CupsTarget target;
  const auto start = Clock::now();
  CupsResult opened = target.Open(c.printer ? uri : "store", std::move(bounds));
  std::string error = opened.error;
  CupsStatus status = opened.status;
  if (opened.ok()) {
    const CupsJobResult job = target.Submit(kSmallPdf.data(), kSmallPdf.size(), "x");
    error = job.error;
    status = job.status;
  }
  const auto took = Clock::now() - start;
  const bool by_bound = EndedByTheBoundHere(c);
  EXPECT_EQ(status, by_bound ? CupsStatus::kTimedOut : c.status) << error;
  EXPECT_NE(error.find(by_bound ? "did not finish within the bound of 3 s" : c.says),
            std::string::npos)
      << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  EXPECT_EQ(peer.Received().find("secret"), std::string::npos);
  EXPECT_LT(took, seconds(3) + kCancel + seconds(2)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostilePeerTest,
    ::testing::Values(
        HostileCase{"silent", true, CupsStatus::kServerUnreachable, "did not answer within 1.5 s"},
        HostileCase{"silent", false, CupsStatus::kServerUnreachable, "did not answer within 1.5 s"},
        HostileCase{"trickle-header", true, CupsStatus::kTimedOut, kPastBound},
        HostileCase{"trickle-header", false, CupsStatus::kTimedOut, kPastBound},
        HostileCase{"trickle-body", true, CupsStatus::kTimedOut, kPastBound},
        HostileCase{"trickle-body", false, CupsStatus::kTimedOut, kPastBound},
        HostileCase{"endless-header", true, CupsStatus::kRefused,
                    "answered request after request with nothing that could be read"},
        HostileCase{"endless-header", false, CupsStatus::kRefused,
                    "answered request after request with nothing that could be read"},
        HostileCase{"junk", true, CupsStatus::kRefused, "/ipp/print is not IPP"},
        HostileCase{"junk", false, CupsStatus::kRefused, "is not IPP"},
        HostileCase{"not-http", true, CupsStatus::kRefused, "/ipp/print is not HTTP"},
        HostileCase{"not-http", false, CupsStatus::kRefused, "is not HTTP"},
        HostileCase{"close", true, CupsStatus::kTransferFailed,
                    "closed the connection without an answer"},
        HostileCase{"close", false, CupsStatus::kTransferFailed,
                    "closed the connection without an answer"},
        HostileCase{"cut", true, CupsStatus::kTransferFailed, "was cut off part way"},
        HostileCase{"cut", false, CupsStatus::kTransferFailed, "was cut off part way"},
        HostileCase{"endless-body", true, CupsStatus::kRefused,
                    "sent more than 16 MB, more than any answer holds"},
        HostileCase{"endless-body", false, CupsStatus::kRefused,
                    "sent more than 16 MB, more than any answer holds"},
        HostileCase{"auth", true, CupsStatus::kRefused,
                    "refused the user name and password of its URI"},
        HostileCase{"auth", false, CupsStatus::kRefused,
                    "asks for a user name and password, which this device gives only to a "
                    "printer by its URI"}),
    CaseName);

TEST(IppNameTest, KeepsValidTextAndMendsTheRest) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"picture.lua", "picture.lua"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x96\xA8",
       "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x96\xA8"},
      {"tab\there\nnew\x7F", "tab here new "},
      {"bad \xFF\xC3 end", "bad ?? end"},
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong ?? ???"},
      {"surrogate \xED\xA0\x80", "surrogate ???"},
      {"too high \xF4\x90\x80\x80", "too high ????"},
      {std::string(300, 'x'), std::string(255, 'x')},
      // A character that would cross the limit is left out whole.
      {std::string(254, 'x') + "\xC3\xBC", std::string(254, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(IppName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace devices
