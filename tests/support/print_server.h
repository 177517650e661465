// What the tests that print to a private print server share: the server
// (tests/support/cupsd-fixture, path in KESTOVAR_CUPSD_FIXTURE), its jobs read
// through libcups, and programs run with a bound and their output kept.
#ifndef TESTS_SUPPORT_PRINT_SERVER_H
#define TESTS_SUPPORT_PRINT_SERVER_H

#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KESTOVAR_CUPSD_FIXTURE
#error "KESTOVAR_CUPSD_FIXTURE must name tests/support/cupsd-fixture"
#endif

extern char** environ;

namespace print_peers {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNoCupsExitCode = 77;  // cupsd-fixture: CUPS is not installed
constexpr std::chrono::seconds kJobBound{20};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder of mode 0755 (the scheduler's helpers must get in).
inline fs::path MakeTempFolder(const char* what) {
  std::string pattern = "/tmp/kestovar-" + std::string(what) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  chmod(pattern.c_str(), 0755);
  return pattern;
}

struct Outcome {
  int exit_code = -1;  // -1 when it did not exit by itself
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs `argv` (no shell; a bare name is looked for in PATH) with the test's
// environment changed by `set` ("NAME=value" replaces NAME) and with `unset`
// names dropped; stdout and stderr go to files in `folder`. Killed when it
// outlives `bound`.
inline Outcome RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
                          const std::vector<std::string>& set = {},
                          const std::vector<std::string>& unset = {},
                          std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool keep = true;
    for (const auto& drop : unset) keep = keep && name != drop;
    for (const auto& change : set) keep = keep && name != change.substr(0, change.find('='));
    if (keep) environment.push_back(text);
  }
  environment.insert(environment.end(), set.begin(), set.end());

  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (auto& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);

  const std::string out_path = (folder / "run.out").string();
  const std::string err_path = (folder / "run.err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                   env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  Outcome run;
  if (spawned != 0) return run;

  const auto deadline = Clock::now() + bound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

struct Job {
  int id = 0;
  std::string destination;
  std::string title;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// A private scheduler in a folder of its own.
class PrivateServer {
 public:
  PrivateServer() = default;
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() { Remove(); }

  // "" when it runs, else why not; `*no_cups` when CUPS is not installed.
  std::string Start(const std::vector<std::string>& queues, bool* no_cups) {
    folder_ = MakeTempFolder("cups");
    if (folder_.empty()) return "cannot make a folder for the scheduler";
    fs::create_directory(folder_ / "runs");
    std::vector<std::string> argv{KESTOVAR_CUPSD_FIXTURE, "start", folder_.string(), "--owner",
                                  std::to_string(getpid())};
    argv.insert(argv.end(), queues.begin(), queues.end());
    const Outcome started = RunProgram(argv, folder_ / "runs");
    if (started.exit_code == kNoCupsExitCode) {
      *no_cups = true;
      return "CUPS is not installed";
    }
    if (started.exit_code != 0) {
      return "cupsd-fixture start failed (exit " + std::to_string(started.exit_code) +
             "): " + started.err;
    }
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
    RunProgram({KESTOVAR_CUPSD_FIXTURE, "stop", folder_.string()}, folder_ / "runs");
    running_ = false;
  }

  void Remove() {
    Stop();
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
    folder_.clear();
  }

  // reject, accept, disable or enable a queue, with the operator's reason.
  bool Queue(const std::string& operation, const std::string& queue,
             const std::string& reason = "") const {
    std::vector<std::string> argv{KESTOVAR_CUPSD_FIXTURE, operation, folder_.string(), queue};
    if (!reason.empty()) argv.push_back(reason);
    return RunProgram(argv, folder_ / "runs").exit_code == 0;
  }

  // A queue `name` that hands its jobs to the printer at `uri`: an IPP
  // Everywhere queue (the server converts and fits the document to the
  // paper) or a raw one (the document goes on unchanged).
  std::string AddQueue(const std::string& name, const std::string& uri, bool everywhere) const {
    std::vector<std::string> argv{"lpadmin", "-h", address_, "-p", name, "-v", uri};
    if (everywhere) argv.insert(argv.end(), {"-m", "everywhere"});
    argv.push_back("-E");
    const Outcome added = RunProgram(argv, folder_ / "runs", {"CUPS_SERVER=" + address_}, {},
                                     std::chrono::seconds(30));
    if (added.exit_code == 0) return {};
    return "lpadmin failed (exit " + std::to_string(added.exit_code) + "): " + added.err;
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
  fs::path folder_;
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
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port));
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
