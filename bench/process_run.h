// Running one program as a child process, timed as a whole, with its peak
// resident memory from the kernel's accounting (wait4).
#ifndef BENCH_PROCESS_RUN_H
#define BENCH_PROCESS_RUN_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ProcessSpec {
  std::vector<std::string> argv;       // argv[0] is the program's path
  std::vector<std::string> extra_env;  // "NAME=value", added to this process's environment
  std::string stderr_file;             // empty: the child writes to this process's stderr
  // When both are set, the child sees the file `bind_file` at the path
  // `bind_target`, in a mount namespace of its own: nothing outside the
  // child sees the change. Needs root; a child that cannot set it up exits
  // with kBindFailed.
  std::string bind_file;
  std::string bind_target;
};

constexpr int kBindFailed = 125;
constexpr int kExecFailed = 127;

struct ProcessResult {
  bool exited = false;  // ended by exit() rather than a signal
  int exit_code = -1;
  double seconds = 0;  // from before fork to after the child was reaped
  uint64_t peak_bytes = 0;
  std::string output;  // what it wrote to stdout
  bool Succeeded() const { return exited && exit_code == 0; }
};

ProcessResult RunProcess(const ProcessSpec& spec);

// The first `limit` bytes of a file, for error messages.
std::string FileHead(const std::string& path, size_t limit);

}  // namespace bench

#endif
