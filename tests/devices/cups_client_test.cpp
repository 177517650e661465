// Tests for linux/devices/cups_client against a real, private cupsd started
// by tests/support/cupsd-fixture (path in KESTOVAR_CUPSD_FIXTURE).
#include "linux/devices/cups_client.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/print_server.h"

namespace devices {
namespace {

namespace fs = std::filesystem;
using print_peers::Clock;
using print_peers::PrivateServer;
using print_peers::ReadFile;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kOpenTimeout{1500};
// Must exceed the per-wait bound plus the cancel bound from Bounds() (1.5 s + 1 s) and stay well
// under the 20 s fixed bound. A call that ended only at the fixed bound would then fail the test.
constexpr seconds kFailureBound{5};

// Short bounds, so that a peer that stops answering costs little.
CupsBounds Bounds(milliseconds wait = kOpenTimeout) {
  // Fields not set here, such as bytes_per_second, keep the defaults of CupsBounds. The fixed part
  // is generous because successful submissions to a real cupsd run under these same bounds.
  CupsBounds bounds;
  bounds.wait = wait;
  bounds.fixed = seconds(20);
  bounds.cancel = milliseconds(1000);
  return bounds;
}

// Points libcups (CUPS_SERVER, per-thread cache) at a server for a scope.
class UseServer {
 public:
  explicit UseServer(const std::string& server) { Set(server); }
  ~UseServer() { Set(previous_); }
  // A copy would restore the saved server a second time, possibly in the middle of another scope.
  UseServer(const UseServer&) = delete;
  UseServer& operator=(const UseServer&) = delete;

  // Switches without restoring anything; the fixture uses it to set the starting server for a
  // test.
  static void Set(const std::string& server) { print_peers::UseServer(server); }

 private:
  // The initializer runs before the constructor body, so it reads the variable before Set changes
  // it. The value is kept as a string because getenv's pointer need not survive a later change of
  // the environment. An unset variable is saved, and later restored, as an empty string.
  std::string previous_ = getenv("CUPS_SERVER") != nullptr ? getenv("CUPS_SERVER") : "";
};

std::optional<std::vector<print_peers::Job>> Jobs(const PrivateServer& server) {
  return server.Jobs();
}

// Returns nullopt both when the job list could not be had and when no job has this id, so a caller
// cannot tell the two apart.
std::optional<print_peers::Job> FindJob(const PrivateServer& server, int id) {
  auto jobs = server.Jobs();
  if (!jobs) return std::nullopt;
  for (const auto& job : *jobs) {
    if (job.id == id) return job;
  }
  return std::nullopt;
}

// The document-format the client sent, as the scheduler recorded it (cupsd
// may auto-type application/octet-stream, so job-format alone would not tell).
std::string SuppliedFormat(int port, int id) {
  // Connects straight to the given port rather than through CUPS_SERVER, so the answer does not
  // depend on the server the test has selected. The connect blocks for at most 5000 ms.
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  // An empty result equals none of the expected formats, so a failed lookup shows up as a mismatch
  // in the caller.
  if (http == nullptr) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supplied");
  // cupsDoRequest frees the request itself, so only the response is deleted below.
  ipp_t* response = cupsDoRequest(http, request, "/");
  // Both ipp calls accept a null argument and return null, so a missing response or attribute ends
  // as an empty string.
  const char* format = ippGetString(
      ippFindAttribute(response, "document-format-supplied", IPP_TAG_MIMETYPE), 0, nullptr);
  // The text belongs to the response, so it has to be copied before ippDelete.
  std::string result = format != nullptr ? format : "";
  ippDelete(response);
  httpClose(http);
  return result;
}

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes on every run and a failure can be repeated.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// A valid one-page PDF with an incompressible 256x256 RGB image, so the
// document spans several submission chunks.
std::string MakePdf() {
  // 256 * 256 pixels at 3 bytes each make 196608 bytes, which is also the /Length written for the
  // image object.
  const std::string pixels = RandomBytes(256 * 256 * 3, 42);
  const std::string content = "q 256 0 0 256 178 268 cm /Im1 Do Q\n";
  // The order matters: the entry at index i becomes object i + 1, and references such as "2 0 R"
  // and "5 0 R" rely on those numbers. Inserting an entry means renumbering them.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /Im1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Length " +
          std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the first digit of its header. The two
    // header lines take 9 + 6 bytes, so the first offset is 15.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count is one more than the objects because entry 0, the head of the free list, is written
  // here too: five objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    // A cross-reference entry must be exactly 20 bytes, since readers find entries by multiplying.
    // Offset 15 gives "0000000015 00000 n " plus the newline; the space before the newline is part
    // of that length.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Shares one cupsd among all tests of the suite, so jobs from earlier tests stay in its list.
// Tests therefore compare counts before and after instead of expecting fixed totals, and must undo
// any change to a queue.
class CupsClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new print_peers::ClientHome;
    // "alpha" sorts first, so the default must really come from the server.
    main_ = new PrivateServer;
    // A failure is stored rather than asserted here, so that SetUp can report it for each test.
    start_error_ =
        main_->Start({"alpha", "store:default", "store2", "rejecting:reject", "stopped:stop"});
  }

  static void TearDownTestSuite() {
    // Undoes the setup in reverse: the server goes first, and the client home it was started under
    // goes last.
    if (main_ != nullptr) main_->Remove();
    delete main_;
    main_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
    // did not start.
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    // Repeated for each test so that it starts from the main server whatever the previous one
    // selected; a UseServer scope inside the test then restores this address.
    UseServer::Set(main_->address());
  }

  static PrivateServer& Main() { return *main_; }

  static inline PrivateServer* main_ = nullptr;
  static inline std::string start_error_;
  static inline print_peers::ClientHome* home_ = nullptr;
};

TEST_F(CupsClientTest, SubmittedDocumentIsStoredUnchangedAsOneCompletedJob) {
  struct Case {
    const char* label;
    std::string queue;
    std::string document;
    const char* format;
  };
  // The short documents pin the edge of format detection: "%PDF-" counts as PDF but "%PDF" does
  // not, and "%!PS" counts as PostScript but "%!P" does not. The binary document is one NUL plus 3
  // * kChunkSize + 7 bytes, so it ends 8 bytes past three whole chunks, and its leading NUL keeps
  // the random bytes from ever looking like a header. Strings holding a NUL need an explicit
  // length, or they would end there.
  const std::vector<Case> cases = {
      {"pdf", "store2", MakePdf(), "application/pdf"},
      {"postscript", "store2",
       "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\nshowpage\n",
       "application/postscript"},
      {"binary", "alpha", std::string(1, '\0') + RandomBytes(3 * CupsTarget::kChunkSize + 7, 7),
       "application/octet-stream"},
      // The format comes from the first bytes alone.
      {"pdf header only", "alpha", "%PDF-", "application/pdf"},
      {"postscript header only", "alpha", "%!PS", "application/postscript"},
      {"short pdf header", "alpha", "%PDF", "application/octet-stream"},
      {"short postscript header", "alpha", "%!P", "application/octet-stream"},
      {"pdf header not first", "alpha", " %PDF-1.4", "application/octet-stream"},
      {"nul for percent", "alpha", std::string("\0PDF-", 5), "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto jobs_before = Jobs(Main());
    ASSERT_TRUE(jobs_before.has_value());

    CupsTarget target;
    const CupsResult opened = target.Open(c.queue, Bounds());
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(target.name(), c.queue);
    EXPECT_EQ(target.peer(), "print server " + Main().address());
    const std::string title = std::string("kestovar ") + c.label;
    const CupsJobResult job = target.Submit(c.document.data(), c.document.size(), title);
    ASSERT_TRUE(job.ok()) << job.error;

    // A successful Submit means the job was accepted, not printed, so the stored file is looked at
    // after the job has finished.
    const auto done = Main().Finished(job.job_id);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(done->destination, c.queue);
    EXPECT_EQ(done->title, title);
    EXPECT_EQ(SuppliedFormat(Main().port(), job.job_id), c.format);

    const fs::path stored = Main().Stored(c.queue, job.job_id);
    const std::string bytes = ReadFile(stored);
    EXPECT_EQ(bytes.size(), c.document.size()) << stored;
    // Compared through EXPECT_TRUE so that a mismatch does not print the whole binary document.
    EXPECT_TRUE(bytes == c.document) << "stored bytes differ from the submitted document";

    const auto jobs_after = Jobs(Main());
    ASSERT_TRUE(jobs_after.has_value());
    // Catches a submission that was repeated on the way, which the checks on the returned job
    // alone would miss.
    EXPECT_EQ(jobs_after->size(), jobs_before->size() + 1) << "expected exactly one new job";
  }
}

TEST_F(CupsClientTest, EmptyNameUsesServerDefaultDestination) {
  CupsTarget target;
  const CupsResult opened = target.Open("", Bounds());
  ASSERT_TRUE(opened.ok()) << opened.error;
  // name() reports the destination that was resolved, not the empty string passed in.
  EXPECT_EQ(target.name(), "store");

  const std::string pdf = MakePdf();
  const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "default destination");
  ASSERT_TRUE(job.ok()) << job.error;
  const auto done = Main().Finished(job.job_id);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(done->destination, "store");
  EXPECT_TRUE(ReadFile(Main().Stored("store", job.job_id)) == pdf);
}

TEST_F(CupsClientTest, OpenFailuresAreBoundedAndLeaveNoJob) {
  enum class Server { kMain, kFrozen, kStopped };
  struct Case {
    const char* label;
    Server server;
    const char* name;
    CupsStatus expected;
    const char* error_mentions;
  };
  // The order matters for the last two cases, which share one auxiliary server: it is frozen and
  // thawed first, then stopped for good. The other way round there would be no process left to
  // freeze.
  const Case cases[] = {
      {"unknown destination", Server::kMain, "no_such_queue", CupsStatus::kNotFound,
       "no_such_queue"},
      {"rejecting queue", Server::kMain, "rejecting", CupsStatus::kNotAccepting, "rejecting"},
      {"frozen server", Server::kFrozen, "store", CupsStatus::kServerUnreachable, "127.0.0.1:"},
      {"stopped server", Server::kStopped, "store", CupsStatus::kServerUnreachable, "127.0.0.1:"},
  };

  PrivateServer aux;
  const std::string aux_error = aux.Start({"store:default"});
  // Declared before the first assertion, because a failed ASSERT returns from the test at once and
  // the auxiliary server must still be removed.
  struct Cleanup {
    PrivateServer& s;
    ~Cleanup() { s.Remove(); }
  } cleanup{aux};
  ASSERT_TRUE(aux_error.empty()) << aux_error;

  const auto main_jobs = Jobs(Main());
  ASSERT_TRUE(main_jobs.has_value());
  const auto main_files = Main().StoredFiles();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string server = Main().address();
    if (c.server == Server::kFrozen) {
      // The kernel still completes connections to a stopped process, so the client connects and
      // then gets no answer. This exercises the wait bound rather than a refused connection.
      ASSERT_EQ(kill(aux.pid(), SIGSTOP), 0);
      server = aux.address();
    } else if (c.server == Server::kStopped) {
      aux.Stop();  // Nothing listens on its port any more.
      server = aux.address();
    }
    UseServer use(server);

    CupsTarget target;
    const auto start = Clock::now();
    const CupsResult opened = target.Open(c.name, Bounds());
    const auto elapsed = Clock::now() - start;
    // Thawed before any check, so that the job query below and the cleanup meet a running server.
    if (c.server == Server::kFrozen) kill(aux.pid(), SIGCONT);

    EXPECT_LT(elapsed, kFailureBound);
    EXPECT_EQ(opened.status, c.expected) << opened.error;
    EXPECT_NE(opened.error.find(c.error_mentions), std::string::npos) << opened.error;
    const char byte = '%';
    // One byte from a valid pointer is an acceptable document, so this status can only come from
    // the target that failed to open.
    EXPECT_EQ(target.Submit(&byte, 1, "x").status, CupsStatus::kInvalidArgument);

    if (c.server == Server::kFrozen) {
      const auto aux_jobs = Jobs(aux);  // Answers again once thawed.
      ASSERT_TRUE(aux_jobs.has_value());
      EXPECT_TRUE(aux_jobs->empty());
    }
  }

  const auto main_jobs_after = Jobs(Main());
  ASSERT_TRUE(main_jobs_after.has_value());
  EXPECT_EQ(main_jobs_after->size(), main_jobs->size());
  EXPECT_EQ(Main().StoredFiles(), main_files);
}

// Breaks the queue or the server between Open and Submit, so the failure has to be noticed by
// Submit and not by the checks made at Open.
TEST_F(CupsClientTest, SubmitFailuresAfterOpenAreBoundedAndLeaveNoJob) {
  enum class Break { kRejectJobs, kStopServer };
  struct Case {
    const char* label;
    Break what;
    CupsStatus expected;
    const char* error_mentions;
  };
  const Case cases[] = {
      {"queue rejects jobs", Break::kRejectJobs, CupsStatus::kNotAccepting, "store2"},
      {"server stopped", Break::kStopServer, CupsStatus::kServerUnreachable, "store"},
  };
  const std::string pdf = MakePdf();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PrivateServer aux;
    // Runs at the end of each round, even after a failed assertion. It reopens store2 on the
    // shared server, which later tests need; in the round that never rejected it, this changes
    // nothing.
    struct Cleanup {
      PrivateServer& s;
      ~Cleanup() {
        s.Remove();
        Main().Queue("accept", "store2");
      }
    } cleanup{aux};
    std::string server = Main().address();
    std::string queue = "store2";
    if (c.what == Break::kStopServer) {
      const std::string aux_error = aux.Start({"store:default"});
      ASSERT_TRUE(aux_error.empty()) << aux_error;
      server = aux.address();
      queue = "store";
    }
    UseServer use(server);
    CupsTarget target;
    const CupsResult opened = target.Open(queue, Bounds());
    ASSERT_TRUE(opened.ok()) << opened.error;

    if (c.what == Break::kRejectJobs) {
      ASSERT_TRUE(Main().Queue("reject", "store2"));
    } else {
      aux.Stop();
    }
    // Counted on the main server in both rounds: when the auxiliary server is the target, this
    // shows that the document did not end up on the main one instead.
    const auto jobs_before = Jobs(Main());
    ASSERT_TRUE(jobs_before.has_value());
    const auto files_before = Main().StoredFiles();

    const auto start = Clock::now();
    const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "refused");
    EXPECT_LT(Clock::now() - start, kFailureBound);
    EXPECT_EQ(job.status, c.expected) << job.error;
    // An id of 0 tells the caller that there is no job to follow or cancel.
    EXPECT_EQ(job.job_id, 0);
    EXPECT_NE(job.error.find(c.error_mentions), std::string::npos) << job.error;

    const auto jobs_after = Jobs(Main());
    ASSERT_TRUE(jobs_after.has_value());
    EXPECT_EQ(jobs_after->size(), jobs_before->size());
    EXPECT_EQ(Main().StoredFiles(), files_before);
  }
}

// A stopped queue differs from a rejecting one: Open succeeds and reports the state through
// is_stopped(), and the job waits as pending with nothing written to the store.
TEST_F(CupsClientTest, StoppedQueueAcceptsJobAndHoldsIt) {
  CupsTarget target;
  const CupsResult opened = target.Open("stopped", Bounds());
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_TRUE(target.is_stopped());

  const std::string pdf = MakePdf();
  const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "held");
  ASSERT_TRUE(job.ok()) << job.error;
  const auto queued = FindJob(Main(), job.job_id);
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->state, IPP_JSTATE_PENDING);
  EXPECT_FALSE(fs::exists(Main().Stored("stopped", job.job_id)));

  http_t* http = httpConnect2("127.0.0.1", Main().port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                              1, 5000, nullptr);
  ASSERT_NE(http, nullptr);
  // The held job would otherwise stay on the shared server. The last argument asks for a purge,
  // which removes the job altogether instead of leaving it listed as cancelled.
  EXPECT_EQ(cupsCancelJob2(http, "stopped", job.job_id, 1), IPP_STATUS_OK) << cupsLastErrorString();
  httpClose(http);
}

TEST_F(CupsClientTest, SubmitRejectsMissingTargetOrDocument) {
  CupsTarget open_target;
  ASSERT_TRUE(open_target.Open("store2", Bounds()).ok());
  CupsTarget closed_target;
  CupsTarget closed_after_open;
  ASSERT_TRUE(closed_after_open.Open("store2", Bounds()).ok());
  closed_after_open.Close();

  const std::string doc = "%PDF-1.4\n";
  struct Case {
    const char* label;
    CupsTarget* target;
    const void* data;
    std::size_t length;
  };
  // Each case has one thing wrong. The null pointer comes with a length of 10 and the zero length
  // with a valid pointer, so neither check can stand in for the other.
  const Case cases[] = {
      {"never opened", &closed_target, doc.data(), doc.size()},
      {"closed", &closed_after_open, doc.data(), doc.size()},
      {"no data", &open_target, nullptr, 10},
      {"empty document", &open_target, doc.data(), 0},
  };
  const auto jobs_before = Jobs(Main());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CupsJobResult job = c.target->Submit(c.data, c.length, c.label);
    EXPECT_EQ(job.status, CupsStatus::kInvalidArgument);
    EXPECT_EQ(job.job_id, 0);
    EXPECT_FALSE(job.error.empty());
  }
  const auto jobs_after = Jobs(Main());
  // Both lists are checked here, before either is dereferenced.
  ASSERT_TRUE(jobs_before && jobs_after);
  EXPECT_EQ(jobs_after->size(), jobs_before->size());
}

// Needs no server, hence a plain TEST outside the fixture.
TEST(CupsClientFormatTest, FormatsRequestIdLikeLp) {
  struct Case {
    const char* dest;
    int id;
    const char* line;
  };
  // The second name already holds a hyphen and an underscore; it must pass through unchanged, with
  // the id joined after one more hyphen.
  const Case cases[] = {
      {"store", 1, "request id is store-1 (1 file(s))"},
      {"Office-Laser_2", 40213, "request id is Office-Laser_2-40213 (1 file(s))"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRequestId(c.dest, c.id), c.line);
}

}  // namespace
}  // namespace devices
