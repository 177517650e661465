// A test peer's process (a printer, a bus, a hostile server) that must not
// outlive the test: started with its output in a log, killed and reaped
// when the test is done with it.
#ifndef TESTS_SUPPORT_PEER_PROCESS_H
#define TESTS_SUPPORT_PEER_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace print_peers {

// Starts `argv` (found on PATH) with `set` added to the environment, stdin
// from /dev/null, stdout and stderr appended to `log`; its process id, or
// -1. It gets SIGKILL should the test die without stopping it (setpriv
// execs it in its own place).
inline pid_t SpawnPeer(const std::vector<std::string>& argv, const std::vector<std::string>& set,
                       const std::string& log) {
  std::vector<std::string> environment(set);
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  std::vector<std::string> args{"setpriv", "--pdeathsig", "KILL"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> arg_pointers;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (auto& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                   env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Peers keep nothing worth a clean exit, and ippeveprinter takes seconds
// over SIGTERM: SIGKILL, and reaped. `pid` is -1 afterwards; nothing is
// done for one that is not above 0.
inline void StopPeer(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace print_peers

#endif
