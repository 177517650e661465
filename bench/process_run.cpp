/*
 * Runs a program as a child, collects its standard output through a pipe, then reaps it with wait4
 * for its exit status and peak memory. The argument and environment arrays are built before fork,
 * so that the child need not allocate. Setup failures in the child come back as reserved exit
 * codes.
 */
#include "bench/process_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bench/stopwatch.h"

extern char** environ;

namespace bench {
namespace {

// The pointers borrow from `texts`, which must stay alive and unchanged until execve; the final
// null marks the array's end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child after fork: only system calls from here on.
[[noreturn]] void StartChild(const ProcessSpec& spec, int output_fd, char** argv, char** envp) {
  // The copy made by dup2 lacks close-on-exec, so it survives execve while the pipe's own
  // descriptors close.
  dup2(output_fd, STDOUT_FILENO);
  close(output_fd);
  if (!spec.stderr_file.empty()) {
    const int error_fd = open(spec.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error_fd >= 0) {
      dup2(error_fd, STDERR_FILENO);
      close(error_fd);
    }
  }
  if (!spec.bind_file.empty() && !spec.bind_target.empty()) {
    // Private propagation first, so that the bind mount stays in this
    // namespace and never reaches the system's.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(spec.bind_file.c_str(), spec.bind_target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      _exit(kBindFailed);
    }
  }
  execve(argv[0], argv, envp);
  // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from the
  // parent.
  _exit(kExecFailed);
}

}  // namespace

ProcessResult RunProcess(const ProcessSpec& spec) {
  std::vector<std::string> arguments = spec.argv;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), spec.extra_env.begin(), spec.extra_env.end());
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  ProcessResult result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  std::fflush(stdout);
  std::fflush(stderr);
  const double start = NowSeconds();
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return result;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    StartChild(spec, pipe_fds[1], argv.data(), envp.data());
  }
  // With this write end open in the parent, read would never report end of file.
  close(pipe_fds[1]);
  char buffer[4096];
  // Draining the pipe before waiting matters: a child that filled it would block in write and
  // never exit.
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = NowSeconds() - start;
  result.exited = WIFEXITED(status);
  // A signal shows as a negative code: death by signal 9 gives -9.
  result.exit_code = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.peak_bytes = uint64_t(usage.ru_maxrss) * 1024u;  // ru_maxrss is in kilobytes
  return result;
}

std::string FileHead(const std::string& path, size_t limit) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return text;
  text.resize(limit);
  text.resize(std::fread(text.data(), 1, limit, file));
  std::fclose(file);
  return text;
}

}  // namespace bench
