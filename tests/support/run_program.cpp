/*
 * Starts a program with posix_spawn, gathers its output and turns the way it ended into a
 * ProgramRun. RunProgram finds the executable with FindTool, opens the pipes, spawns, lets ReadAll
 * drain them up to the deadline, and then collects the exit status. RunTool puts a clearer message
 * for a missing tool in front of the same path. Failures to start are returned in `error`, with
 * `started` left false.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace test_support {
namespace {

// The name part of "NAME=value".
std::string NameOf(const std::string& setting) {
  // Without a '=', find gives npos and the whole text is the name.
  return setting.substr(0, setting.find('='));
}

// The test's environment without `unset`, with `extra` replacing settings of
// the same name.
std::vector<std::string> ChildEnvironment(const ProgramOptions& options) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    const std::string name = NameOf(setting);
    bool dropped = false;
    for (const std::string& gone : options.unset) dropped = dropped || gone == name;
    for (const std::string& replacement : options.environment) {
      dropped = dropped || NameOf(replacement) == name;
    }
    if (!dropped) result.push_back(setting);
  }
  // Added last and not checked against `unset`, so a name found in both lists ends up set.
  result.insert(result.end(), options.environment.begin(), options.environment.end());
  return result;
}

// Makes the null-terminated array that posix_spawn expects. The pointers lead into `texts`, which
// must outlive them and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Now() {
  // The monotonic clock keeps a change of the system time from moving a deadline.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reads the pipes (err_fd may be -1) to their ends, or until `deadline`, and
// closes them; false on timeout.
bool ReadAll(int out_fd, int err_fd, std::string* out, std::string* err, double deadline) {
  // Both pipes are polled together, since a program blocked on one full pipe would never finish
  // the other. poll skips a negative descriptor, which covers a missing err_fd and a pipe already
  // closed below.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = err_fd >= 0 ? 2 : 1;
  char buffer[65536];
  bool complete = true;
  while (open_count > 0) {
    const double left = deadline - Now();
    // The added millisecond makes up for truncation: 0.0004 s left would become a wait of 0 and
    // spin, but becomes 1.
    const int ready = left > 0 ? poll(fds, 2, int(left * 1000) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // A poll that returns 0 a little early is no timeout; the clock decides, and the loop goes
    // round again.
    if (ready <= 0 && (ready < 0 || deadline - Now() <= 0)) {
      complete = false;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, size_t(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  return complete;
}

// A pseudo-terminal for standard error, its ends in pipe's order: [0] read
// by the test, [1] the program's. It passes bytes as they are (no "\r\n"
// for "\n"), so that what a program draws can be compared byte for byte.
bool OpenTerminal(int ends[2]) {
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  if (openpty(&ends[0], &ends[1], nullptr, nullptr, &size) != 0) return false;
  termios modes{};
  tcgetattr(ends[1], &modes);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(ends[1], TCSANOW, &modes);
  // openpty has no close-on-exec option, so the flag is set afterwards, matching the O_CLOEXEC
  // pipes.
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

// The Debian package each tool the tests use comes in.
std::string PackageOf(const std::string& tool) {
  if (tool == "gs") return "ghostscript";
  if (tool == "pdfinfo" || tool == "pdftoppm") return "poppler-utils";
  return tool;
}

}  // namespace

bool ProgramRun::EndedCleanly() const {
  static const char* const kReports[] = {"AddressSanitizer", "LeakSanitizer",
                                         "UndefinedBehaviorSanitizer", "runtime error:"};
  if (!started || timed_out || signal != 0 || exit_code < 0) return false;
  for (const char* report : kReports) {
    // `out` is searched as well because merge_output sends standard error there. A nonzero exit
    // code alone still counts as clean.
    if (err.find(report) != std::string::npos || out.find(report) != std::string::npos) {
      return false;
    }
  }
  return true;
}

std::string ProgramRun::Summary() const {
  // The timeout is tested before the signal, since a program killed at its deadline also shows
  // SIGKILL.
  std::string how = !started    ? "did not start: " + error
                    : timed_out ? "timed out"
                    : signal    ? "ended by signal " + std::to_string(signal)
                                : "exit " + std::to_string(exit_code);
  return how + "\n--- stdout\n" + out.substr(0, 4000) + "\n--- stderr\n" + err.substr(0, 8000);
}

ProgramRun RunProgram(const std::vector<std::string>& command, const ProgramOptions& options) {
  ProgramRun run;
  // With a wrapper in `before`, argv[0] is the wrapper, so that is the program looked up and
  // started here.
  std::vector<std::string> argv = options.before;
  argv.insert(argv.end(), command.begin(), command.end());
  if (argv.empty()) {
    run.error = "no program named";
    return run;
  }
  // Found here rather than by the spawn: under an emulator the spawn cannot
  // see that a program failed to start.
  const std::string path = FindTool(argv[0]);
  if (path.empty()) {
    run.error = "cannot run " + argv[0] + ": no such program";
    return run;
  }
  std::vector<std::string> env = ChildEnvironment(options);

  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    run.error = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  if (!options.merge_output &&
      !(options.err_on_terminal ? OpenTerminal(err_pipe) : pipe2(err_pipe, O_CLOEXEC) == 0)) {
    run.error =
        std::string(options.err_on_terminal ? "openpty: " : "pipe: ") + std::strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copies stay open in the program, while the close-on-exec originals vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, options.merge_output ? out_pipe[1] : err_pipe[1],
                                   STDERR_FILENO);
  // A program that reads its input gets end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, Pointers(argv).data(),
                                  Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // The test must give up its own write ends, or the reads would not see end of file after the
  // program exits.
  close(out_pipe[1]);
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  // posix_spawn returns the error number itself, so strerror is given `spawned` and not errno.
  if (spawned != 0) {
    close(out_pipe[0]);
    if (err_pipe[0] >= 0) close(err_pipe[0]);
    run.error = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return run;
  }
  run.started = true;
  if (!ReadAll(out_pipe[0], err_pipe[0], &run.out, &run.err, Now() + options.seconds)) {
    run.timed_out = true;
    // The child has not been waited for yet, so its pid still belongs to it even if it has already
    // ended.
    kill(child, SIGKILL);
  }
  int status = 0;
  // Repeated on EINTR, because giving up would leave status at 0, which reads as a normal exit
  // with code 0.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (!run.Succeeded()) run.error = argv[0] + " failed: " + run.Summary();
  return run;
}

std::string FindTool(const std::string& tool) {
  // A name with a slash is taken as a path and not searched for, as a shell does.
  if (tool.find('/') != std::string::npos) return access(tool.c_str(), X_OK) == 0 ? tool : "";
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // `<=` lets a trailing colon count as an empty entry, meaning the current folder: for "/bin:"
  // the second round starts at 5, the size, and tries ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + tool;
    struct stat info;
    // Folders usually have execute permission too, so access alone would accept one with the
    // tool's name.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

ProgramRun RunTool(const std::vector<std::string>& argv) {
  ProgramRun run;
  if (argv.empty()) {
    run.error = "no tool named";
    return run;
  }
  const std::string path = FindTool(argv[0]);
  if (path.empty()) {
    run.error = "'" + argv[0] + "' is not installed (Debian package " + PackageOf(argv[0]) +
                "; scripts/setup installs it)";
    return run;
  }
  std::vector<std::string> command = argv;
  // The found path contains a slash, so RunProgram checks it directly instead of searching PATH
  // again.
  command[0] = path;
  ProgramOptions options;
  options.merge_output = true;
  return RunProgram(command, options);
}

}  // namespace test_support
