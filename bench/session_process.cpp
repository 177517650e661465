/*
 * Runs a child program over two pipes, one carrying request lines to its stdin and one bringing
 * answer lines back from its stdout. Start must succeed before Ask can get an answer; Ask then
 * writes one line and blocks until a line or end of file comes back. Failed starts and the
 * destructor share one teardown.
 */
#include "bench/session_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace bench {

SessionProcess::~SessionProcess() {
  Stop();
}

bool SessionProcess::Start(const std::vector<std::string>& argv, std::string* failure) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  int requests[2];
  int answers[2];
  if (pipe2(requests, O_CLOEXEC) != 0) {
    *failure = "pipe failed";
    return false;
  }
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(requests[0]);
    close(requests[1]);
    *failure = "pipe failed";
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = fork();
  if (pid_ == 0) {
    // Only system calls from here on.
    dup2(requests[0], STDIN_FILENO);
    // The copies made by dup2 do not carry O_CLOEXEC, so stdin and stdout survive execve while the
    // original pipe ends close.
    dup2(answers[1], STDOUT_FILENO);
    execve(pointers[0], pointers.data(), environ);
    _exit(127);
  }
  close(requests[0]);
  // If the parent kept this write end open, ReadLine would never see end of file from a dead
  // child.
  close(answers[1]);
  if (pid_ < 0) {
    close(requests[1]);
    close(answers[0]);
    *failure = "fork failed";
    return false;
  }
  to_child_ = fdopen(requests[1], "w");
  from_child_ = fdopen(answers[0], "r");
  if (to_child_ == nullptr || from_child_ == nullptr) {
    if (to_child_ == nullptr) close(requests[1]);
    if (from_child_ == nullptr) close(answers[0]);
    *failure = "fdopen failed";
    Stop();
    return false;
  }
  const std::string ready = ReadLine();
  if (ready != "ready") {
    *failure = "the measuring process did not get ready";
    Stop();
    return false;
  }
  return true;
}

Measurement SessionProcess::Ask(const std::string& request) {
  Measurement failed;
  failed.failure = "the measuring process ended before answering \"" + request + "\"";
  if (to_child_ == nullptr) return failed;
  if (std::fprintf(to_child_, "%s\n", request.c_str()) < 0 || std::fflush(to_child_) != 0) {
    return failed;
  }
  const std::string line = ReadLine();
  if (line.empty()) return failed;
  return ParseMeasurementLine(line);
}

// End of file and a blank line both come back empty, which Ask takes as an ended child.
std::string SessionProcess::ReadLine() {
  std::string line;
  if (from_child_ == nullptr) return line;
  int c;
  while ((c = std::fgetc(from_child_)) != EOF && c != '\n') line += char(c);
  return line;
}

void SessionProcess::Stop() {
  // Closing the child's input comes before waitpid, since end of input is what makes ServeRequests
  // return; waiting first would hang. The cleared members let the destructor call this again after
  // a failed Start.
  if (to_child_ != nullptr) std::fclose(to_child_);
  to_child_ = nullptr;
  if (from_child_ != nullptr) std::fclose(from_child_);
  from_child_ = nullptr;
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace bench
