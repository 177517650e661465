// What the tests that print to a private print server share: the server
// (tests/support/cupsd-fixture, path in KESTOVAR_CUPSD_FIXTURE) and its jobs
// read through libcups. A server that cannot start, CUPS not installed
// included, is an error the test fails on: the setup installs CUPS.
#ifndef TESTS_SUPPORT_PRINT_SERVER_H
#define TESTS_SUPPORT_PRINT_SERVER_H

#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

#ifndef KESTOVAR_CUPSD_FIXTURE
#error "KESTOVAR_CUPSD_FIXTURE must name tests/support/cupsd-fixture"
#endif

namespace print_peers {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::RunProgram;
using test_support::TempFolder;

constexpr int kNoCupsExitCode = 77;  // cupsd-fixture: CUPS is not installed
constexpr std::chrono::seconds kJobBound{20};
constexpr int kFixtureSeconds = 60;  // bounds every run of cupsd-fixture

// A fresh folder of mode 0755: the scheduler's helpers and the printer,
// which run as other users, must get in.
inline TempFolder OpenTempFolder() {
  TempFolder folder;
  chmod(folder.Path().c_str(), 0755);
  return folder;
}

// Points libcups at the print server at `address` ("" for its own choice),
// as CUPS_SERVER does; libcups caches its choice, so it is made to read
// CUPS_SERVER again.
inline void UseServer(const std::string& address) {
  if (address.empty()) {
    unsetenv("CUPS_SERVER");
  } else {
    setenv("CUPS_SERVER", address.c_str(), 1);
  }
  cupsSetServer(nullptr);
}

// A HOME of the test's own, and no LPDEST or PRINTER, so that no default
// destination of the person running the tests (~/.cups/lpoptions) counts.
class ClientHome {
 public:
  ClientHome() {
    setenv("HOME", folder_.Path().c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
  }
  const std::string& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
};

struct Job {
  int id = 0;
  std::string destination;
  std::string title;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// Every attribute the peer at `host`:`port` (resource `resource`, e.g.
// "/ipp/print") gives for job `id` of the printer `printer_uri`, as
// ippAttributeString writes them ("media" -> "iso_a4_210x297mm"); nothing
// when it does not answer within a few seconds.
inline std::optional<std::map<std::string, std::string>> JobAttributesAt(
    const std::string& host, int port, const std::string& printer_uri, const std::string& resource,
    int id) {
  http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                              1, 3000, nullptr);
  if (http == nullptr) return std::nullopt;
  httpSetTimeout(http, 3.0, nullptr, nullptr);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri.c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  const bool answered = response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  std::map<std::string, std::string> attributes;
  for (ipp_attribute_t* a = ippFirstAttribute(response); answered && a != nullptr;
       a = ippNextAttribute(response)) {
    if (ippGetName(a) == nullptr || ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    char text[4096];
    ippAttributeString(a, text, sizeof text);
    attributes[ippGetName(a)] = text;
  }
  ippDelete(response);
  httpClose(http);
  if (!answered) return std::nullopt;
  return attributes;
}

// A private scheduler in a folder of its own.
class PrivateServer {
 public:
  PrivateServer() = default;
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() { Remove(); }

  // "" when it runs, else why not (naming the Debian package when CUPS is
  // not installed).
  std::string Start(const std::vector<std::string>& queues) {
    folder_.emplace(OpenTempFolder());
    std::vector<std::string> argv{KESTOVAR_CUPSD_FIXTURE, "start", folder_->Path(), "--owner",
                                  std::to_string(getpid())};
    argv.insert(argv.end(), queues.begin(), queues.end());
    const ProgramRun started = Fixture(argv);
    if (started.exit_code == kNoCupsExitCode) {
      return started.err +
             "CUPS is not installed (Debian packages cups-daemon and cups-client; "
             "scripts/setup installs them)";
    }
    if (!started.Succeeded()) return "cupsd-fixture start failed: " + started.Summary();
    std::map<std::string, std::string> values;
    std::istringstream lines(started.out);
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    address_ = values["CUPS_SERVER"];
    port_ = std::atoi(values["CUPS_PORT"].c_str());
    pid_ = static_cast<pid_t>(std::atoi(values["CUPSD_PID"].c_str()));
    output_ = values["CUPS_OUTPUT_DIR"];
    running_ = true;
    if (address_.empty() || port_ <= 0 || pid_ <= 0 || output_.empty()) {
      return "cannot read what cupsd-fixture printed:\n" + started.out;
    }
    return {};
  }

  void Stop() {
    if (!running_) return;
    kill(pid_, SIGCONT);  // a test may have frozen it
    Fixture({KESTOVAR_CUPSD_FIXTURE, "stop", folder_->Path()});
    running_ = false;
  }

  void Remove() {
    Stop();
    folder_.reset();
  }

  // reject, accept, disable or enable a queue, with the operator's reason.
  bool Queue(const std::string& operation, const std::string& queue,
             const std::string& reason = "") const {
    std::vector<std::string> argv{KESTOVAR_CUPSD_FIXTURE, operation, folder_->Path(), queue};
    if (!reason.empty()) argv.push_back(reason);
    return Fixture(argv).Succeeded();
  }

  // A queue `name` that hands its jobs to the printer at `uri`: an IPP
  // Everywhere queue (the server converts and fits the document to the
  // paper) or a raw one (the document goes on unchanged).
  std::string AddQueue(const std::string& name, const std::string& uri, bool everywhere) const {
    std::vector<std::string> argv{"lpadmin", "-h", address_, "-p", name, "-v", uri};
    if (everywhere) argv.insert(argv.end(), {"-m", "everywhere"});
    argv.push_back("-E");
    if (test_support::FindTool("lpadmin").empty()) {
      return "lpadmin is not installed (Debian package cups-client; scripts/setup installs it)";
    }
    const ProgramRun added =
        RunProgram(argv, ProgramOptions().With({"CUPS_SERVER=" + address_}).Within(30));
    if (added.Succeeded()) return {};
    return "lpadmin failed: " + added.Summary();
  }

  const std::string& address() const { return address_; }  // "127.0.0.1:PORT"
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // What the queue `queue` printed as job `id`.
  fs::path Stored(const std::string& queue, int id) const {
    return output_ / (queue + "-" + std::to_string(id));
  }

  std::set<std::string> StoredFiles() const {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(output_, ignored)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // What the scheduler keeps of job `id` of `queue` (JobAttributesAt).
  std::optional<std::map<std::string, std::string>> JobAttributes(const std::string& queue,
                                                                  int id) const {
    return JobAttributesAt("127.0.0.1", port_,
                           "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + queue,
                           "/jobs", id);
  }

  // Every job the scheduler knows, finished ones too; nothing when it does
  // not answer.
  std::optional<std::vector<Job>> Jobs() const {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return std::nullopt;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    const bool failed = count < 0 || (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
                                      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND);
    std::vector<Job> list;
    for (int i = 0; i < count; ++i) {
      list.push_back({jobs[i].id, jobs[i].dest != nullptr ? jobs[i].dest : "",
                      jobs[i].title != nullptr ? jobs[i].title : "", jobs[i].state});
    }
    cupsFreeJobs(count, jobs);
    httpClose(http);
    if (failed) return std::nullopt;
    return list;
  }

  // The jobs once the server answers, asking again for at most `bound`:
  // a scheduler just thawed (SIGCONT) first works through what waited.
  std::optional<std::vector<Job>> JobsOnceAnswering(
      std::chrono::seconds bound = std::chrono::seconds(10)) const {
    const auto deadline = Clock::now() + bound;
    for (;;) {
      if (auto jobs = Jobs()) return jobs;
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The job once it has ended (completed, canceled or aborted), waiting at
  // most `bound`; as last seen when it does not end in time.
  std::optional<Job> Finished(int id, std::chrono::seconds bound = kJobBound) const {
    const auto deadline = Clock::now() + bound;
    std::optional<Job> seen;
    while (Clock::now() < deadline) {
      seen.reset();
      if (const auto jobs = Jobs()) {
        for (const Job& job : *jobs) {
          if (job.id == id) seen = job;
        }
      }
      if (seen && seen->state > IPP_JSTATE_STOPPED) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return seen;
  }

 private:
  // cupsd-fixture, its stdout and stderr apart, bounded.
  static ProgramRun Fixture(const std::vector<std::string>& argv) {
    return RunProgram(argv, ProgramOptions().Within(kFixtureSeconds));
  }

  std::optional<TempFolder> folder_;
  std::string address_;
  int port_ = 0;
  pid_t pid_ = -1;
  fs::path output_;
  bool running_ = false;
};

// A port on 127.0.0.1 where no server listens for as long as this lives: a
// bound socket that never listens refuses every connection and keeps
// another server from taking the port. Takes `wanted` when it can.
class ClosedPort {
 public:
  explicit ClosedPort(int wanted) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    for (const int port : {wanted, 0}) {
      sockaddr_in address = LoopbackAddress(port);
      if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
      port_ = ntohs(bound.sin_port);
    }
  }
  ~ClosedPort() { close(socket_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

}  // namespace print_peers

#endif
