/*
 * Assembles the function table that plugins call exec through and holds the counters its functions
 * share. Both are function-local statics, built on first use, so initialization order between
 * source files does not matter.
 */
#include "linux/exec/exec_internal.h"
#include "linux/exec/exec_layer.h"
#include "platform/exec_location.h"

// Null until PublishAbsExecBase runs, so that call has to come before any code that reads it.
ExecBase* AbsExecBase = nullptr;

namespace exec_layer {
namespace internal {

Counters& Count() {
  static Counters counters;
  return counters;
}

}  // namespace internal

ExecBase* ProcessExecBase() {
  // The entries are positional and must stay in the order of ExecBase's fields.
  static ExecBase base = {
      {{nullptr, nullptr, 0, 0, "exec.library"}, 50, 0, 1},
      &internal::OpenLibrary,
      &internal::CloseLibrary,
      &internal::AllocVec,
      &internal::FreeVec,
      &internal::CreateMsgPort,
      &internal::DeleteMsgPort,
      &internal::CreateIORequest,
      &internal::DeleteIORequest,
      &internal::OpenDevice,
      &internal::CloseDevice,
      &internal::DoIO,
  };
  return &base;
}

void PublishAbsExecBase() {
  AbsExecBase = ProcessExecBase();
}

// Each counter is loaded separately, so the values belong together only while no other thread is
// using exec.
LiveCounts LiveCountsNow() {
  internal::Counters& c = internal::Count();
  LiveCounts live;
  live.blocks = c.blocks;
  live.bytes = c.bytes;
  live.ports = c.ports;
  live.requests = c.requests;
  live.open_units = c.open_units;
  live.open_libraries = c.open_libraries;
  return live;
}

size_t AllocationsSoFar() {
  return internal::Count().allocations;
}

}  // namespace exec_layer
