// Running a piece of work in a child process of its own, for libraries that
// abort (or crash) on some hostile files instead of reporting them: only the
// child is lost. The work hands its results back in memory shared with the
// caller, mapped before the child starts.
#ifndef LINUX_PICTURE_CHILD_RUN_H
#define LINUX_PICTURE_CHILD_RUN_H

#include <cstddef>

namespace host {

// `bytes` of zeroed memory that a child started later writes and the caller
// reads; null when there is no memory. Given back with UnmapShared.
void* MapShared(size_t bytes);
void UnmapShared(void* block, size_t bytes);

enum class ChildEnd {
  kFinished,    // `work` returned
  kKilled,      // a signal ended the child (`code` says which)
  kFailed,      // the child exited by itself with a `code` other than 0
  kNotStarted,  // no child could be made: nothing ran
};

// Runs `work(context)` in a child (fork) and waits for it. The child's
// standard error goes to /dev/null, so that a library's own messages stay
// out of this process's one-line refusals (not in a sanitizer build, whose
// reports are wanted), and faults end it with their signals. The child
// ends with _exit, without running this process's exit handlers. Fork only while this process runs
// no other thread.
ChildEnd RunInChild(void (*work)(void* context), void* context, int* code);

}  // namespace host

#endif
