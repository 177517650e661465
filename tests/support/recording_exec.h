// An exec base that records every call the plugin makes through it and then
// forwards the call to the Linux exec layer, with knobs that make chosen
// calls fail instead. The table's functions have no context argument, so
// they reach the one current recorder: the most recently made RecordingExec
// that is still alive. Point SysBase (or AbsExecBase) at Base() to use it.
#ifndef TESTS_SUPPORT_RECORDING_EXEC_H
#define TESTS_SUPPORT_RECORDING_EXEC_H

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/exec.h"
#include "tests/support/call_record.h"
#include "tests/support/object_names.h"

namespace test_support {

class RecordingExec {
 public:
  // Becomes the current recorder until destroyed.
  RecordingExec();
  ~RecordingExec();
  RecordingExec(const RecordingExec&) = delete;
  RecordingExec& operator=(const RecordingExec&) = delete;

  // The table to hand the plugin. Its library record is exec's own.
  ExecBase* Base() { return &base_; }

  // The `nth` AllocVec from now on (1 = the next one) returns null without
  // allocating. May be called for several numbers.
  void FailAllocVec(size_t nth);
  // CreateMsgPort / CreateIORequest return null without creating anything.
  void FailCreateMsgPort(bool fail = true) { fail_create_msg_port_ = fail; }
  void FailCreateIORequest(bool fail = true) { fail_create_io_request_ = fail; }
  // OpenDevice returns `code` (and sets io_Error to it) without opening.
  void ForceOpenDeviceCode(BYTE code);
  // OpenLibrary of `name` returns null, as if the library were not there.
  void MissLibrary(const std::string& name);

  // Every call so far, in order. Ports are named P1, P2..., requests R1...,
  // AllocVec blocks B1..., libraries by their names.
  std::vector<CallRecord> Calls() const;
  std::vector<std::string> Texts(const std::string& function = "") const;
  // The object behind a name such as "B1", or null.
  const void* Object(const std::string& name) const;
  // Forgets the calls made so far (names stay).
  void ClearCalls();

 private:
  friend struct RecordingExecCalls;
  void Record(CallRecord call);
  std::string NameOf(const void* object) const;
  std::string NewName(const void* object, const std::string& kind);

  ExecBase base_;
  RecordingExec* previous_;
  mutable std::mutex lock_;
  std::vector<CallRecord> calls_;
  ObjectNames names_;
  size_t alloc_vec_count_ = 0;
  std::set<size_t> failing_alloc_vecs_;
  bool fail_create_msg_port_ = false;
  bool fail_create_io_request_ = false;
  bool force_open_device_ = false;
  BYTE forced_open_device_code_ = 0;
  std::set<std::string> missing_libraries_;
};

}  // namespace test_support

#endif
