/*
 * Builds an exec function table by copying the real one and swapping in wrappers that log a call
 * and pass it to the exec layer, unless a knob makes it fail. The wrappers find their recorder
 * through current_recorder, which the constructor sets and the destructor puts back. Creating
 * calls give an object a name with NewName, and later calls look that name up with NameOf. The
 * call list, the names and the AllocVec count share lock_, a non-recursive mutex, so a wrapper
 * must not hold it while it uses Record, NameOf or NewName.
 */
#include "tests/support/recording_exec.h"

#include <cstdio>
#include <cstdlib>

#include "linux/exec/exec_layer.h"
#include "tests/support/event_sequence.h"

namespace test_support {
namespace {

RecordingExec* current_recorder = nullptr;

ExecBase* Real() {
  return exec_layer::ProcessExecBase();
}

std::string Number(unsigned long long value) {
  return std::to_string(value);
}
std::string SignedNumber(long long value) {
  return std::to_string(value);
}

std::string AllocFlags(ULONG flags) {
  // Just an exact match gets a name; a combination of flags is printed as one hex number. Its
  // longest form, "0x" and eight digits, fits the buffer.
  if (flags == MEMF_ANY) return "MEMF_ANY";
  if (flags == MEMF_CLEAR) return "MEMF_CLEAR";
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags));
  return text;
}

std::string Text(CONST_STRPTR text) {
  // A std::string must not be built from a null pointer, so null gets a text of its own.
  return text == nullptr ? "null" : text;
}

}  // namespace

// The functions of the recording table. Nothing may throw out of them: the
// plugin calls them.
struct RecordingExecCalls {
  static RecordingExec& Current() noexcept {
    // Reached when the table is used after its last recorder is gone. The wrappers are noexcept
    // and have no recorder to report to, so the process stops with a message.
    if (current_recorder == nullptr) {
      std::fprintf(stderr, "RecordingExec: exec call without a current recorder\n");
      std::abort();
    }
    return *current_recorder;
  }

  static Library* OpenLibrary(CONST_STRPTR name, ULONG version) noexcept {
    RecordingExec& r = Current();
    bool missing;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      missing = name != nullptr && r.missing_libraries_.count(name) != 0;
    }
    Library* library = missing ? nullptr : Real()->OpenLibrary(name, version);
    r.Record({"OpenLibrary", {Text(name), Number(version)}, library ? Text(name) : "null"});
    return library;
  }

  static void CloseLibrary(Library* library) noexcept {
    RecordingExec& r = Current();
    // Recorded before the real call, because the name is read from the library's node, which
    // closing may release.
    r.Record({"CloseLibrary", {library ? Text(library->lib_Node.ln_Name) : "null"}, ""});
    Real()->CloseLibrary(library);
  }

  static APTR AllocVec(ULONG size, ULONG flags) noexcept {
    RecordingExec& r = Current();
    bool fail;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      // Counts failed calls as well as real ones, so the numbers stored by FailAllocVec stay in
      // step with the calls made.
      fail = r.failing_alloc_vecs_.count(++r.alloc_vec_count_) != 0;
    }
    APTR block = fail ? nullptr : Real()->AllocVec(size, flags);
    r.Record({"AllocVec", {Number(size), AllocFlags(flags)}, r.NewName(block, "B")});
    return block;
  }

  static void FreeVec(APTR block) noexcept {
    RecordingExec& r = Current();
    // The name is looked up while the block is still allocated; once freed, its address could be
    // handed out again under a new name.
    r.Record({"FreeVec", {r.NameOf(block)}, ""});
    Real()->FreeVec(block);
  }

  static MsgPort* CreateMsgPort() noexcept {
    RecordingExec& r = Current();
    // This flag is not used up by a failure, unlike an AllocVec number: calls keep failing until
    // FailCreateMsgPort(false).
    MsgPort* port = r.fail_create_msg_port_ ? nullptr : Real()->CreateMsgPort();
    r.Record({"CreateMsgPort", {}, r.NewName(port, "P")});
    return port;
  }

  static void DeleteMsgPort(MsgPort* port) noexcept {
    RecordingExec& r = Current();
    r.Record({"DeleteMsgPort", {r.NameOf(port)}, ""});
    Real()->DeleteMsgPort(port);
  }

  static IORequest* CreateIORequest(MsgPort* port, ULONG size) noexcept {
    RecordingExec& r = Current();
    IORequest* request = r.fail_create_io_request_ ? nullptr : Real()->CreateIORequest(port, size);
    r.Record({"CreateIORequest", {r.NameOf(port), Number(size)}, r.NewName(request, "R")});
    return request;
  }

  static void DeleteIORequest(IORequest* request) noexcept {
    RecordingExec& r = Current();
    r.Record({"DeleteIORequest", {r.NameOf(request)}, ""});
    Real()->DeleteIORequest(request);
  }

  static BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) noexcept {
    RecordingExec& r = Current();
    BYTE code;
    if (r.force_open_device_) {
      code = r.forced_open_device_code_;
      // A caller may read the error from the request instead of the return value, so both carry
      // the forced code.
      if (request != nullptr) request->io_Error = code;
    } else {
      code = Real()->OpenDevice(name, unit, request, flags);
    }
    r.Record({"OpenDevice",
              {Text(name), Number(unit), r.NameOf(request), Number(flags)},
              SignedNumber(code)});
    return code;
  }

  static void CloseDevice(IORequest* request) noexcept {
    RecordingExec& r = Current();
    r.Record({"CloseDevice", {r.NameOf(request)}, ""});
    Real()->CloseDevice(request);
  }

  static BYTE DoIO(IORequest* request) noexcept {
    RecordingExec& r = Current();
    // The device runs within the call: the record is made first so that the
    // device's own records come after it.
    const uint64_t sequence = NextSequence();
    const BYTE code = Real()->DoIO(request);
    // Built by hand because Record would stamp a fresh sequence number over the one taken before
    // the call. The entry is added after DoIO returns, when its result is known, so calls made by
    // the device during it stand earlier in calls_ despite their later numbers. NameOf takes lock_
    // itself and so has to run before the lock below.
    CallRecord call{"DoIO", {r.NameOf(request)}, SignedNumber(code)};
    call.sequence = sequence;
    std::lock_guard<std::mutex> hold(r.lock_);
    r.calls_.push_back(std::move(call));
    return code;
  }
};

// Copying the whole table first means that entries not replaced below go straight to the exec
// layer and leave no record. previous_ must take the old recorder before the last line overwrites
// it.
RecordingExec::RecordingExec() : base_(*Real()), previous_(current_recorder) {
  base_.OpenLibrary = &RecordingExecCalls::OpenLibrary;
  base_.CloseLibrary = &RecordingExecCalls::CloseLibrary;
  base_.AllocVec = &RecordingExecCalls::AllocVec;
  base_.FreeVec = &RecordingExecCalls::FreeVec;
  base_.CreateMsgPort = &RecordingExecCalls::CreateMsgPort;
  base_.DeleteMsgPort = &RecordingExecCalls::DeleteMsgPort;
  base_.CreateIORequest = &RecordingExecCalls::CreateIORequest;
  base_.DeleteIORequest = &RecordingExecCalls::DeleteIORequest;
  base_.OpenDevice = &RecordingExecCalls::OpenDevice;
  base_.CloseDevice = &RecordingExecCalls::CloseDevice;
  base_.DoIO = &RecordingExecCalls::DoIO;
  current_recorder = this;
}

RecordingExec::~RecordingExec() {
  // Recorders nest like a stack, so they must be destroyed in the reverse order of their making.
  current_recorder = previous_;
}

void RecordingExec::FailAllocVec(size_t nth) {
  std::lock_guard<std::mutex> hold(lock_);
  // Turns a number relative to now into an absolute one: after 3 calls, FailAllocVec(2) stores 5,
  // so call 4 goes through and call 5 fails.
  failing_alloc_vecs_.insert(alloc_vec_count_ + nth);
}

void RecordingExec::ForceOpenDeviceCode(BYTE code) {
  // A flag separate from the code lets a test force 0 too, which reports success with no device
  // opened.
  force_open_device_ = true;
  forced_open_device_code_ = code;
}

void RecordingExec::MissLibrary(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  missing_libraries_.insert(name);
}

std::vector<CallRecord> RecordingExec::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

std::vector<std::string> RecordingExec::Texts(const std::string& function) const {
  return CallTexts(Calls(), function);
}

const void* RecordingExec::Object(const std::string& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  return names_.Object(name);
}

void RecordingExec::ClearCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  // alloc_vec_count_ and the pending failures are kept, so clearing does not shift which AllocVec
  // will fail.
  calls_.clear();
}

void RecordingExec::Record(CallRecord call) {
  call.sequence = NextSequence();
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(std::move(call));
}

std::string RecordingExec::NameOf(const void* object) const {
  std::lock_guard<std::mutex> hold(lock_);
  return names_.Of(object);
}

std::string RecordingExec::NewName(const void* object, const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  return names_.Name(object, kind);
}

}  // namespace test_support
