/*
 * Runs the built host on a script in a child process and records how it ended and what it wrote.
 * RunKestovar builds the command and environment, ties two pipes to the child's output and lets
 * ReadBoth drain them until both close or time runs out. Only then does it collect the exit
 * status, after killing a child that overran. EndedCleanly and Summary read the outcome it filled
 * in.
 */
#include "tests/robustness/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/program_command.h"

extern char** environ;

namespace robustness {
namespace {

// The name part of "NAME=value".
std::string NameOf(const std::string& setting) {
  return setting.substr(0, setting.find('='));
}

// The test's environment, with `extra` replacing settings of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    const std::string name = NameOf(setting);
    // Only the plugin named on the command line is loaded.
    bool dropped = name == "KESTOVAR_PLUGIN_PATH" || name == "KESTOVAR_SPOOL";
    for (const std::string& replacement : extra) dropped = dropped || NameOf(replacement) == name;
    if (!dropped) result.push_back(setting);
  }
  // Added after the filter, so a caller can still set KESTOVAR_SPOOL although the inherited value
  // is dropped.
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged while
// they are used. The closing null ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reads both pipes to their ends, or until `deadline`, and closes them;
// false on timeout.
bool ReadBoth(int out_fd, int err_fd, std::string* out, std::string* err, double deadline) {
  // Both pipes are watched together, because a child blocked on one full pipe would never close
  // the other.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buffer[65536];
  bool complete = true;
  while (open_count > 0) {
    const double left = deadline - Now();
    // The added millisecond makes up for truncation: with 0.4 ms left, poll waits 1 ms instead of
    // spinning on 0.
    const int ready = left > 0 ? poll(fds, 2, int(left * 1000) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 && (ready < 0 || deadline - Now() <= 0)) {
      complete = false;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, and the read then returns 0, which marks the end. poll skips
      // entries whose descriptor is -1.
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

}  // namespace

// A non-zero exit code still counts as clean, but a sanitizer report on stderr does not, whatever
// the code.
bool HostOutcome::EndedCleanly() const {
  static const char* const kReports[] = {"AddressSanitizer", "LeakSanitizer",
                                         "UndefinedBehaviorSanitizer", "runtime error:"};
  if (!started || timed_out || signal != 0 || exit_code < 0) return false;
  for (const char* report : kReports) {
    if (err.find(report) != std::string::npos) return false;
  }
  return true;
}

std::string HostOutcome::Summary() const {
  std::string how = !started    ? "did not start"
                    : timed_out ? "timed out"
                    : signal    ? "ended by signal " + std::to_string(signal)
                                : "exit " + std::to_string(exit_code);
  return how + "\n--- stdout\n" + out.substr(0, 4000) + "\n--- stderr\n" + err.substr(0, 8000);
}

HostOutcome RunKestovar(const std::string& script, const std::vector<std::string>& arguments,
                        const std::string& folder, const std::vector<std::string>& environment,
                        int seconds, const std::vector<std::string>& before) {
  HostOutcome outcome;
  std::vector<std::string> argv = before;
  for (std::string& word : ProgramCommand(KESTOVAR_BINARY)) argv.push_back(std::move(word));
  argv.insert(argv.end(), {"--plugin", PRINTER_KSP, script});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = ChildEnvironment(environment);

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child, which gets only the dup2
  // copies.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return outcome;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = 0;
  // posix_spawn does not search PATH, so the first word, from `before` if that has any, must be a
  // path.
  const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                                  Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these write ends open, ReadBoth would never see the pipes end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    outcome.err = std::string("posix_spawn: ") + std::strerror(spawned);
    return outcome;
  }
  outcome.started = true;
  if (!ReadBoth(out_pipe[0], err_pipe[0], &outcome.out, &outcome.err, Now() + seconds)) {
    outcome.timed_out = true;
    // The killed child is still reaped below and its signal recorded, which is why Summary tests
    // timed_out first.
    kill(child, SIGKILL);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

}  // namespace robustness
