/*
 * Finds a program along PATH, starts it without a shell and gathers both its outputs through one
 * pipe until it ends. The path is settled first, so a missing tool becomes an error naming its
 * package before any process exists. After the spawn the order matters: drop the parent's write
 * end, read to the end, then wait for the child. The early returns leave started false, while a
 * tool that ran and failed has started true and its output in the error.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace test_support {
namespace {

// The Debian package each tool the tests use comes in.
std::string PackageOf(const std::string& tool) {
  if (tool == "gs") return "ghostscript";
  if (tool == "pdfinfo" || tool == "pdftoppm") return "poppler-utils";
  return tool;
}

}  // namespace

std::string FindTool(const std::string& tool) {
  if (tool.find('/') != std::string::npos) return access(tool.c_str(), X_OK) == 0 ? tool : "";
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon count as an empty last entry, meaning the current folder. "/bin:"
  // has size 5: after "/bin" start is 5, giving "."; then start is 6 and the loop ends.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + tool;
    struct stat info;
    // Folders can pass X_OK too, so the regular file check keeps them out.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  if (argv.empty()) {
    result.error = "no tool named";
    return result;
  }
  const std::string path = FindTool(argv[0]);
  if (path.empty()) {
    result.error = "'" + argv[0] + "' is not installed (Debian package " + PackageOf(argv[0]) +
                   "; scripts/setup installs it)";
    return result;
  }

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // A tool that reads its input gets end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t child;
  // posix_spawn returns the error number itself, so the message below uses that and not errno.
  const int spawned =
      posix_spawn(&child, path.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, read would never report end of file.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    result.error = "cannot run " + path + ": " + std::strerror(spawned);
    return result;
  }

  char buffer[4096];
  // Reading comes before waitpid because a tool that fills the pipe blocks until someone empties
  // it.
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.started = true;
  // A tool ended by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.exit_code != 0) {
    result.error =
        argv[0] + " failed (exit " + std::to_string(result.exit_code) + "): " + result.output;
  }
  return result;
}

}  // namespace test_support
