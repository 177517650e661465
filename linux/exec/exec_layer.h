// exec.library on Linux: the table behind SysBase, with registries of
// libraries and devices by exact name, and counts of what is live so that a
// test can see that nothing was left behind.
#ifndef LINUX_EXEC_EXEC_LAYER_H
#define LINUX_EXEC_EXEC_LAYER_H

#include <cstddef>

#include "platform/exec.h"

namespace exec_layer {

// The exec base. Its functions are safe to call from any thread.
ExecBase* ProcessExecBase();

// Places the exec base where plugin files look for it (AbsExecBase).
void PublishAbsExecBase();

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
LiveCounts LiveCountsNow();

// A scope in which OpenDevice may be told to open nothing on this thread.
// The host holds one around each command call and arms it when an argument
// could not be fetched: the call then ends in the argument error alone, so
// nothing is printed and nothing is said on stderr before Lua's error.
// While an armed scope is the innermost on its thread, OpenDevice there
// fails with IOERR_OPENFAIL and writes nothing. Scopes nest; each is used
// on the thread that made it.
class DeviceOpenRefusal {
 public:
  DeviceOpenRefusal() noexcept;  // unarmed, the innermost on this thread
  ~DeviceOpenRefusal();          // the one it was made within is again
  DeviceOpenRefusal(const DeviceOpenRefusal&) = delete;
  DeviceOpenRefusal& operator=(const DeviceOpenRefusal&) = delete;

  void Arm() noexcept { armed_ = true; }
  bool armed() const noexcept { return armed_; }

 private:
  DeviceOpenRefusal* outer_;
  bool armed_ = false;
};

// Counted AllocVec calls since the start, for tests that must show whether
// an allocation happened at all.
size_t AllocationsSoFar();

}  // namespace exec_layer

#endif
