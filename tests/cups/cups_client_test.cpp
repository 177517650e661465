// Tests for linux/devices/cups_client against a real, private cupsd started
// by tests/cups/cupsd-fixture (path in KESTOVAR_CUPSD_FIXTURE).
#include "linux/devices/cups_client.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KESTOVAR_CUPSD_FIXTURE
#error "KESTOVAR_CUPSD_FIXTURE must name tests/cups/cupsd-fixture"
#endif

// Handed to posix_spawn, so the fixture script inherits this process's environment, including the
// HOME set for the suite and the current CUPS_SERVER.
extern char** environ;

namespace devices {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kSkipExitCode = 77;  // cupsd-fixture: CUPS is not installed.
constexpr milliseconds kOpenTimeout{1500};
// Wall-clock limit the tests assert on a failing call. Open is given 1.5 s, so up to 3.5 s of
// extra delay on a busy machine still passes.
constexpr seconds kFailureBound{5};
constexpr seconds kJobBound{20};

// exit_code stays -1 when the script could not be started, was killed at the deadline or died from
// a signal, so 0 always means a normal, successful exit.
struct ProcessResult {
  int exit_code = -1;
  std::string out;
};

// Runs the fixture script (no shell in between) and collects its stdout;
// kills it if it does not finish in time.
ProcessResult RunFixture(const std::vector<std::string>& args, seconds bound = seconds(60)) {
  ProcessResult result;
  std::vector<std::string> argv_storage{KESTOVAR_CUPSD_FIXTURE};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argv_storage, which must not change from here until the spawn.
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int fds[2];
  // Both pipe ends close on exec; the script keeps only the copy that the dup2 action makes on its
  // stdout, because dup2 clears the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }

  const auto deadline = Clock::now() + bound;
  bool timed_out = false;
  for (;;) {
    // Recomputed on every pass, so the bound covers the whole run and not each read. The cast
    // truncates: with 0.4 ms left the result is 0 and the run counts as timed out.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    // Covers both a poll that timed out and one a signal interrupted; the next pass checks the
    // deadline again.
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    // End of file comes only when every process holding the script's stdout has closed it,
    // including a child that inherited it.
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  // Also reaps a script that was just killed, so no zombie is left behind.
  waitpid(pid, &status, 0);
  result.exit_code = timed_out ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return result;
}

// Splits each line at its first '=', so "A=b=c" gives "A" the value "b=c". Lines without '=' are
// skipped, and the last of several equal keys wins.
std::map<std::string, std::string> ParseKeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (const auto eq = line.find('='); eq != std::string::npos) {
      values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return values;
}

// One private scheduler, started and stopped through the fixture script.
struct Scheduler {
  fs::path dir;
  std::string server;  // "127.0.0.1:PORT"
  int port = 0;
  // The cupsd process itself, not the script that started it; tests freeze and thaw it with
  // signals.
  pid_t pid = -1;
  fs::path out_dir;
  std::string default_queue;
  bool running = false;

  // Returns "" on success, else why it failed; sets *skip when CUPS is absent.
  std::string Start(const std::vector<std::string>& queues, bool* skip) {
    char templ[] = "/tmp/kestovar-cups-XXXXXX";
    if (mkdtemp(templ) == nullptr) return std::string("mkdtemp: ") + std::strerror(errno);
    dir = templ;
    std::vector<std::string> args{"start", dir.string(), "--owner", std::to_string(getpid())};
    // Queue arguments go to the script as written, either a bare name or a name with a suffix such
    // as "store:default".
    args.insert(args.end(), queues.begin(), queues.end());
    const ProcessResult started = RunFixture(args);
    // Tested before the general failure below, so that an absent CUPS leads to a skip and not to a
    // failed suite.
    if (started.exit_code == kSkipExitCode) {
      *skip = true;
      return "CUPS is not installed";
    }
    if (started.exit_code != 0) {
      return "cupsd-fixture start failed (exit " + std::to_string(started.exit_code) + ")";
    }
    // Looking up a missing key yields an empty string, which atoi turns into 0. The check further
    // down therefore catches absent values as well as malformed ones, except for the default
    // queue, which it does not look at.
    auto values = ParseKeyValues(started.out);
    server = values["CUPS_SERVER"];
    port = std::atoi(values["CUPS_PORT"].c_str());
    pid = static_cast<pid_t>(std::atoi(values["CUPSD_PID"].c_str()));
    out_dir = values["CUPS_OUTPUT_DIR"];
    default_queue = values["CUPS_DEFAULT_QUEUE"];
    // Set before the output is checked, so Stop still shuts down a scheduler whose output could
    // not be parsed.
    running = true;
    if (server.empty() || port <= 0 || pid <= 0 || out_dir.empty()) {
      return "cannot parse cupsd-fixture output:\n" + started.out;
    }
    return {};
  }

  // May be called repeatedly: a test can stop the scheduler itself, and the later call from Remove
  // then does nothing. A frozen process cannot act on a request to terminate, hence the SIGCONT
  // first.
  void Stop() {
    if (running) {
      kill(pid, SIGCONT);  // In case a test left it frozen.
      RunFixture({"stop", dir.string()});
      running = false;
    }
  }

  // Stops the daemon before deleting the directory it works in. For a scheduler that was never
  // started, dir is empty and nothing happens. The error_code overload keeps remove_all from
  // reporting failures by exception, which matters because cleanup destructors call this.
  void Remove() {
    Stop();
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

  bool Queue(const std::string& op, const std::string& queue) const {
    return RunFixture({op, dir.string(), queue}).exit_code == 0;
  }

  // Collects names only, so two calls compare as sets whatever the directory order. A directory
  // that cannot be opened yields an empty set.
  std::set<std::string> OutputFiles() const {
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out_dir, ec)) {
      files.insert(entry.path().filename().string());
    }
    return files;
  }
};

// Points libcups (CUPS_SERVER, per-thread cache) at a server for a scope.
class UseServer {
 public:
  explicit UseServer(const std::string& server) { Set(server); }
  ~UseServer() { Set(previous_); }
  UseServer(const UseServer&) = delete;
  UseServer& operator=(const UseServer&) = delete;

  // An empty name removes the variable instead of setting it to "", so a scope entered with
  // CUPS_SERVER unset leaves it unset again.
  static void Set(const std::string& server) {
    if (server.empty()) {
      unsetenv("CUPS_SERVER");
    } else {
      setenv("CUPS_SERVER", server.c_str(), 1);
    }
    cupsSetServer(nullptr);  // Forget the cached server; re-read CUPS_SERVER.
  }

 private:
  // Member initializers run before the constructor body, so this captures the old value before Set
  // overwrites it.
  std::string previous_ = getenv("CUPS_SERVER") != nullptr ? getenv("CUPS_SERVER") : "";
};

// Owns copies of the strings, since the cups_job_t array they come from is freed before Jobs
// returns.
struct JobInfo {
  int id = 0;
  std::string dest;
  std::string title;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// All jobs (active and finished) on a scheduler, through our own connection.
std::optional<std::vector<JobInfo>> Jobs(int port) {
  // Connects by port and ignores CUPS_SERVER, so one scheduler can be inspected while UseServer
  // points the client at another. The connection attempt is limited to 5000 ms.
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return std::nullopt;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  // A count of 0 can mean an empty list or a failed request, so the last IPP status decides. "Not
  // found" is taken as an empty list.
  const bool failed = count < 0 || (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
                                    cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND);
  std::vector<JobInfo> out;
  for (int i = 0; i < count; ++i) {
    out.push_back({jobs[i].id, jobs[i].dest ? jobs[i].dest : "", jobs[i].title ? jobs[i].title : "",
                   jobs[i].state});
  }
  cupsFreeJobs(count, jobs);
  httpClose(http);
  // Callers rely on the difference between nullopt, the query failed, and an empty vector, the
  // scheduler has no jobs.
  if (failed) return std::nullopt;
  return out;
}

// Gives nullopt both for an unknown id and for a failed query; WaitForFinalState simply tries
// again in either case.
std::optional<JobInfo> FindJob(int port, int id) {
  auto jobs = Jobs(port);
  if (!jobs) return std::nullopt;
  for (const auto& job : *jobs) {
    if (job.id == id) return job;
  }
  return std::nullopt;
}

// The document-format the client sent, as the scheduler recorded it (cupsd
// may auto-type application/octet-stream, so job-format alone would not tell).
std::string SuppliedFormat(int port, int id) {
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supplied");
  // cupsDoRequest frees the request whatever the outcome, so only the response is deleted below.
  ipp_t* response = cupsDoRequest(http, request, "/");
  const char* format = ippGetString(
      ippFindAttribute(response, "document-format-supplied", IPP_TAG_MIMETYPE), 0, nullptr);
  // Copied before ippDelete, because format points into the response. A failed request or an
  // absent attribute ends up as "".
  std::string result = format != nullptr ? format : "";
  ippDelete(response);
  httpClose(http);
  return result;
}

// Waits (bounded) until the job reaches a final state and returns it.
std::optional<JobInfo> WaitForFinalState(int port, int id) {
  const auto deadline = Clock::now() + kJobBound;
  std::optional<JobInfo> job;
  while (Clock::now() < deadline) {
    job = FindJob(port, id);
    // IPP numbers job states in order: pending 3, held 4, processing 5, stopped 6, then the three
    // final ones, 7 to 9.
    if (job && job->state > IPP_JSTATE_STOPPED) return job;  // canceled, aborted, completed
    std::this_thread::sleep_for(milliseconds(20));
  }
  // At the deadline this is the last state seen, possibly not a final one, or nullopt. Callers
  // therefore check the state as well as the presence of a value.
  return job;
}

// A file that cannot be opened reads as an empty string, which the comparisons with a submitted
// document then report as a mismatch.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sequence of mt19937 is fixed by the C++ standard, so the same seed gives the same bytes on
// every run and a failure can be repeated.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// A valid one-page PDF with an incompressible 256x256 RGB image, so the
// document spans several submission chunks.
std::string MakePdf() {
  // 256 * 256 * 3 = 196608 bytes of pixel data.
  const std::string pixels = RandomBytes(256 * 256 * 3, 42);
  // Scales the image to 256 x 256 points and centres it on the 612 x 792 page: (612 - 256) / 2 =
  // 178 and (792 - 256) / 2 = 268.
  const std::string content = "q 256 0 0 256 178 268 cm /Im1 Do Q\n";
  // Order matters: the entry at index i becomes object i + 1, and references such as "5 0 R" are
  // written out by hand. Inserting or moving an entry means renumbering them.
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
  // The second line is a PDF comment of bytes above 127, the customary sign to other programs that
  // the file is binary.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Offsets count from the start of the file. The header is 9 + 6 bytes long, so object 1 starts
    // at 15.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // Taken before the table is appended, since startxref must give the position of the word "xref"
  // itself.
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 heads the free list: five
  // objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    // PDF requires entries of exactly 20 bytes; the space before the newline makes up the
    // twentieth. Object 1 gives "0000000015 00000 n" plus those two characters.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The tests share one scheduler, started once for the suite. A test that changes a queue's state
// or leaves a job waiting must undo that, or later tests see it.
class CupsClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Hermetic defaults: no LPDEST/PRINTER, no ~/.cups/lpoptions.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    // HOME is moved to a fresh directory before the scheduler starts and stays there for the rest
    // of the process.
    char templ[] = "/tmp/kestovar-cups-home-XXXXXX";
    if (mkdtemp(templ) != nullptr) {
      home_ = templ;
      setenv("HOME", templ, 1);
    }
    // "alpha" sorts first, so the default must really come from the server.
    main_ = new Scheduler;
    // The error is only stored here; SetUp reports it in each test.
    start_error_ = main_->Start(
        {"alpha", "store:default", "store2", "rejecting:reject", "stopped:stop"}, &skip_);
  }

  static void TearDownTestSuite() {
    if (main_ != nullptr) main_->Remove();
    delete main_;
    main_ = nullptr;
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  void SetUp() override {
    // Comes before the error check, because Start also returns an error text when CUPS is absent.
    if (skip_) GTEST_SKIP() << "cupsd is not installed (Debian: cups-daemon, cups-client)";
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    // Set directly and not through a UseServer scope, so it lasts beyond SetUp; a scope opened
    // inside a test returns to this server.
    UseServer::Set(main_->server);
  }

  static Scheduler& Main() { return *main_; }

  static inline Scheduler* main_ = nullptr;
  static inline bool skip_ = false;
  static inline std::string start_error_;
  static inline fs::path home_;
};

TEST_F(CupsClientTest, SubmittedDocumentIsStoredUnchangedAsOneCompletedJob) {
  struct Case {
    const char* label;
    std::string queue;
    std::string document;
    const char* format;
  };
  // The binary document starts with a zero byte, so it matches neither known signature, and runs
  // eight bytes past three full chunks, so its end does not fall on the third chunk's boundary.
  const std::vector<Case> cases = {
      {"pdf", "store2", MakePdf(), "application/pdf"},
      {"postscript", "store2",
       "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\nshowpage\n",
       "application/postscript"},
      {"binary", "alpha", std::string(1, '\0') + RandomBytes(3 * CupsTarget::kChunkSize + 7, 7),
       "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Baseline for the count at the end of the pass. The scheduler is shared and keeps finished
    // jobs, so only the difference means anything.
    const auto jobs_before = Jobs(Main().port);
    ASSERT_TRUE(jobs_before.has_value());

    CupsTarget target;
    const CupsResult opened = target.Open(c.queue, kOpenTimeout);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(target.name(), c.queue);
    EXPECT_EQ(target.server(), Main().server);
    const std::string title = std::string("kestovar ") + c.label;
    const CupsJobResult job = target.Submit(c.document.data(), c.document.size(), title);
    ASSERT_TRUE(job.ok()) << CupsStatusName(job.status) << ": " << job.error;

    const auto done = WaitForFinalState(Main().port, job.job_id);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(done->dest, c.queue);
    EXPECT_EQ(done->title, title);
    EXPECT_EQ(SuppliedFormat(Main().port, job.job_id), c.format);

    // Output files are named after queue and job id; job 7 on store2 is "store2-7".
    const fs::path stored = Main().out_dir / (c.queue + "-" + std::to_string(job.job_id));
    const std::string bytes = ReadFile(stored);
    EXPECT_EQ(bytes.size(), c.document.size()) << stored;
    // Compared inside EXPECT_TRUE so that a mismatch does not print some 200 KB of binary data;
    // the size check above gives the first hint.
    EXPECT_TRUE(bytes == c.document) << "stored bytes differ from the submitted document";

    const auto jobs_after = Jobs(Main().port);
    ASSERT_TRUE(jobs_after.has_value());
    EXPECT_EQ(jobs_after->size(), jobs_before->size() + 1) << "expected exactly one new job";
  }
}

TEST_F(CupsClientTest, EmptyNameUsesServerDefaultDestination) {
  // The checks below spell out "store", so a fixture with another default should stop the test
  // here.
  ASSERT_EQ(Main().default_queue, "store");
  CupsTarget target;
  const CupsResult opened = target.Open("", kOpenTimeout);
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_EQ(target.name(), Main().default_queue);

  const std::string pdf = MakePdf();
  const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "default destination");
  ASSERT_TRUE(job.ok()) << job.error;
  const auto done = WaitForFinalState(Main().port, job.job_id);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(done->dest, "store");
  EXPECT_TRUE(ReadFile(Main().out_dir / ("store-" + std::to_string(job.job_id))) == pdf);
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
  // The frozen case must precede the stopped one: it needs the second scheduler alive, and the
  // stopped case ends it for good.
  const Case cases[] = {
      {"unknown destination", Server::kMain, "no_such_queue", CupsStatus::kNotFound,
       "no_such_queue"},
      {"rejecting queue", Server::kMain, "rejecting", CupsStatus::kNotAccepting, "rejecting"},
      {"frozen server", Server::kFrozen, "store", CupsStatus::kServerUnreachable, "127.0.0.1:"},
      {"stopped server", Server::kStopped, "store", CupsStatus::kServerUnreachable, "127.0.0.1:"},
  };

  // A second scheduler to freeze and stop, which leaves the shared one untouched for the other
  // tests.
  Scheduler aux;
  bool skip = false;
  const std::string aux_error = aux.Start({"store:default"}, &skip);
  // Runs on every way out, including the return inside a failed ASSERT. It stands before the check
  // of aux_error so that a failed start is cleaned up too.
  struct Cleanup {
    Scheduler& s;
    ~Cleanup() { s.Remove(); }
  } cleanup{aux};
  ASSERT_TRUE(aux_error.empty()) << aux_error;

  const auto main_jobs = Jobs(Main().port);
  ASSERT_TRUE(main_jobs.has_value());
  const auto main_files = Main().OutputFiles();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string server = Main().server;
    if (c.server == Server::kFrozen) {
      // The kernel still accepts connections for a stopped process, but no reply comes. Open must
      // end by its own timeout here, whereas the stopped server refuses the connection.
      ASSERT_EQ(kill(aux.pid, SIGSTOP), 0);
      server = aux.server;
    } else if (c.server == Server::kStopped) {
      aux.Stop();  // Nothing listens on its port any more.
      server = aux.server;
    }
    // Lives for one pass of the loop, so each case starts again from the shared server's setting.
    UseServer use(server);

    CupsTarget target;
    const auto start = Clock::now();
    const CupsResult opened = target.Open(c.name, kOpenTimeout);
    const auto elapsed = Clock::now() - start;
    // Thawed right after the measurement, before any check can leave the test, and so that the job
    // query further down gets an answer.
    if (c.server == Server::kFrozen) kill(aux.pid, SIGCONT);

    EXPECT_LT(elapsed, kFailureBound);
    EXPECT_EQ(opened.status, c.expected) << CupsStatusName(opened.status) << ": " << opened.error;
    EXPECT_NE(opened.error.find(c.error_mentions), std::string::npos) << opened.error;
    EXPECT_FALSE(target.is_open());
    const char byte = '%';
    // A target whose Open failed must refuse the document itself and not try to reach a server.
    EXPECT_EQ(target.Submit(&byte, 1, "x").status, CupsStatus::kInvalidArgument);

    if (c.server == Server::kFrozen) {
      // Once thawed, the daemon works through whatever arrived while it was frozen; an empty list
      // shows that none of it created a job.
      const auto aux_jobs = Jobs(aux.port);  // Answers again once thawed.
      ASSERT_TRUE(aux_jobs.has_value());
      EXPECT_TRUE(aux_jobs->empty());
    }
  }

  const auto main_jobs_after = Jobs(Main().port);
  ASSERT_TRUE(main_jobs_after.has_value());
  EXPECT_EQ(main_jobs_after->size(), main_jobs->size());
  EXPECT_EQ(Main().OutputFiles(), main_files);
}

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
    // Started only in the server-stopped case. In the other one it has neither a process nor a
    // directory, and Remove does nothing.
    Scheduler aux;
    struct Cleanup {
      Scheduler& s;
      ~Cleanup() {
        s.Remove();
        // Undoes the reject on the shared scheduler, where later tests open store2. After the
        // server-stopped case the queue was accepting all along and this changes nothing.
        Main().Queue("accept", "store2");
      }
    } cleanup{aux};
    std::string server = Main().server;
    std::string queue = "store2";
    if (c.what == Break::kStopServer) {
      bool skip = false;
      const std::string aux_error = aux.Start({"store:default"}, &skip);
      ASSERT_TRUE(aux_error.empty()) << aux_error;
      server = aux.server;
      queue = "store";
    }
    // Declared after cleanup and so destroyed before it: CUPS_SERVER is back to its previous value
    // when the cleanup runs the fixture script.
    UseServer use(server);
    CupsTarget target;
    const CupsResult opened = target.Open(queue, kOpenTimeout);
    ASSERT_TRUE(opened.ok()) << opened.error;

    // The break comes between Open and Submit, so the target holds a destination that was good
    // when it was looked up, and Submit has to discover the change.
    if (c.what == Break::kRejectJobs) {
      ASSERT_TRUE(Main().Queue("reject", "store2"));
    } else {
      aux.Stop();
    }
    // These counts cover the shared scheduler. In the server-stopped case they show that the job
    // was not diverted there.
    const auto jobs_before = Jobs(Main().port);
    ASSERT_TRUE(jobs_before.has_value());
    const auto files_before = Main().OutputFiles();

    const auto start = Clock::now();
    const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "refused");
    EXPECT_LT(Clock::now() - start, kFailureBound);
    EXPECT_EQ(job.status, c.expected) << CupsStatusName(job.status) << ": " << job.error;
    EXPECT_EQ(job.job_id, 0);
    EXPECT_NE(job.error.find(c.error_mentions), std::string::npos) << job.error;

    const auto jobs_after = Jobs(Main().port);
    ASSERT_TRUE(jobs_after.has_value());
    EXPECT_EQ(jobs_after->size(), jobs_before->size());
    EXPECT_EQ(Main().OutputFiles(), files_before);
  }
}

// A stopped queue differs from a rejecting one: Open and Submit both succeed, but the job stays
// pending and no output file appears.
TEST_F(CupsClientTest, StoppedQueueAcceptsJobAndHoldsIt) {
  CupsTarget target;
  const CupsResult opened = target.Open("stopped", kOpenTimeout);
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_TRUE(target.is_stopped());

  const std::string pdf = MakePdf();
  const CupsJobResult job = target.Submit(pdf.data(), pdf.size(), "held");
  ASSERT_TRUE(job.ok()) << job.error;
  const auto queued = FindJob(Main().port, job.job_id);
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->state, IPP_JSTATE_PENDING);
  EXPECT_FALSE(fs::exists(Main().out_dir / ("stopped-" + std::to_string(job.job_id))));

  http_t* http = httpConnect2("127.0.0.1", Main().port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              5000, nullptr);
  ASSERT_NE(http, nullptr);
  // The final 1 purges the job instead of only cancelling it, so nothing is left waiting on the
  // shared scheduler.
  EXPECT_EQ(cupsCancelJob2(http, "stopped", job.job_id, 1), IPP_STATUS_OK) << cupsLastErrorString();
  httpClose(http);
}

TEST_F(CupsClientTest, SubmitRejectsMissingTargetOrDocument) {
  CupsTarget open_target;
  ASSERT_TRUE(open_target.Open("store2", kOpenTimeout).ok());
  CupsTarget closed_target;
  // Covers a target that did hold a destination once; Close must bring it back to refusing
  // documents.
  CupsTarget closed_after_open;
  ASSERT_TRUE(closed_after_open.Open("store2", kOpenTimeout).ok());
  closed_after_open.Close();

  const std::string doc = "%PDF-1.4\n";
  struct Case {
    const char* label;
    CupsTarget* target;
    const void* data;
    std::size_t length;
  };
  // The last two cases use an open target, so only the document can be the reason for the refusal.
  // "No data" pairs a null pointer with length 10, which must not be read.
  const Case cases[] = {
      {"never opened", &closed_target, doc.data(), doc.size()},
      {"closed", &closed_after_open, doc.data(), doc.size()},
      {"no data", &open_target, nullptr, 10},
      {"empty document", &open_target, doc.data(), 0},
  };
  const auto jobs_before = Jobs(Main().port);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CupsJobResult job = c.target->Submit(c.data, c.length, c.label);
    EXPECT_EQ(job.status, CupsStatus::kInvalidArgument);
    EXPECT_EQ(job.job_id, 0);
    EXPECT_FALSE(job.error.empty());
  }
  const auto jobs_after = Jobs(Main().port);
  // Both queries are checked here, before either result is dereferenced.
  ASSERT_TRUE(jobs_before && jobs_after);
  EXPECT_EQ(jobs_after->size(), jobs_before->size());
}

TEST(CupsClientFormatTest, SniffsDocumentFormatFromFirstBytes) {
  struct Case {
    std::string head;
    const char* format;
  };
  // Shows the shortest heads that count: five bytes for "%PDF-", four for "%!PS". One byte less,
  // or a leading space, falls back to octet-stream. The head with a zero byte needs its explicit
  // length 5, or the string would end at that byte and be empty.
  const Case cases[] = {
      {"%PDF-1.7\n...", "application/pdf"},
      {"%PDF-", "application/pdf"},
      {"%!PS-Adobe-3.0\n", "application/postscript"},
      {"%!PS", "application/postscript"},
      {"%PDF", "application/octet-stream"},
      {"%!P", "application/octet-stream"},
      {" %PDF-1.4", "application/octet-stream"},
      {std::string("\0PDF-", 5), "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SniffDocumentFormat(c.head.data(), c.head.size()), c.format) << '"' << c.head << '"';
  }
  // A null pointer must give the fallback even with a nonzero length.
  EXPECT_EQ(SniffDocumentFormat(nullptr, 5), "application/octet-stream");
}

TEST(CupsClientFormatTest, FormatsRequestIdLikeLp) {
  struct Case {
    const char* dest;
    int id;
    const char* line;
  };
  // The second destination contains a hyphen itself, so in such a line the job id is what follows
  // the last hyphen.
  const Case cases[] = {
      {"store", 1, "request id is store-1 (1 file(s))"},
      {"Office-Laser_2", 40213, "request id is Office-Laser_2-40213 (1 file(s))"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRequestId(c.dest, c.id), c.line);
}

}  // namespace
}  // namespace devices
