/*
 * Forks this process to run a callback apart from it, then turns the wait status into a ChildEnd
 * and a number. The child works on its own copy of memory, so only what it writes into a MapShared
 * block mapped beforehand reaches the caller.
 */
#include "linux/picture/child_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace host {

void* MapShared(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void UnmapShared(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

ChildEnd RunInChild(void (*work)(void* context), void* context, int* code) {
  *code = 0;
  const pid_t child = fork();
  if (child < 0) return ChildEnd::kNotStarted;
  if (child == 0) {
    // A fault ends the child as the signal it is, whatever handlers this
    // process installed (a fuzzer's would make it an exit code).
    for (const int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(fault, SIG_DFL);
    if (!kSanitized) {
      const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    }
    work(context);
    // Reached only once work has returned. Output buffered before the fork is not flushed a second
    // time by the child.
    _exit(0);
  }
  int status = 0;
  // A signal handled here can interrupt the wait; trying again keeps the child's status from being
  // lost.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *code = errno;
      return ChildEnd::kFailed;
    }
  }
  if (WIFSIGNALED(status)) {
    *code = WTERMSIG(status);
    return ChildEnd::kKilled;
  }
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Work that itself exits with 0 also counts as kFinished.
  return *code == 0 ? ChildEnd::kFinished : ChildEnd::kFailed;
}

}  // namespace host
