// exec.library on Linux: the table behind SysBase, with registries of
// libraries and devices by exact name, and counts of what is live so that a
// test can see that nothing was left behind.
#ifndef LINUX_EXEC_EXEC_LAYER_H
#define LINUX_EXEC_EXEC_LAYER_H

#include <cstddef>

#include "platform/exec.h"

namespace exec_layer {

// The exec base. Its functions are safe to call from any thread.
ExecBase* Base();

// Places the exec base where plugin files look for it (AbsExecBase).
void Publish();

// Libraries by exact name; OpenLibrary gives the base of one whose
// lib_Version is at least the version asked for. The base must outlive its
// registration. Registering a name again replaces the earlier base.
void AddLibrary(Library* base);
void RemoveLibrary(const char* name);

// What is live right now.
struct LiveCounts {
  size_t blocks = 0;  // AllocVec blocks not freed
  size_t bytes = 0;   // their sizes, summed
  size_t ports = 0;
  size_t requests = 0;
  size_t open_units = 0;      // OpenDevice successes not closed
  size_t open_libraries = 0;  // OpenLibrary successes not closed
  bool operator==(const LiveCounts&) const = default;
};
LiveCounts Live();

// While a refusal is set on this thread, OpenDevice opens nothing there and
// says so, with `why`, in one line on stderr. The host sets one when a
// command's argument could not be fetched, so that a call that ends in an
// argument error prints nothing; null lifts it. `why` must outlive it.
void RefuseDeviceOpens(const char* why);

// Counted AllocVec calls since the start, for tests that must show whether
// an allocation happened at all.
size_t AllocationsSoFar();

}  // namespace exec_layer

#endif
