// A cairo.library base that records the order of the cairo calls made
// through it and forwards them to this machine's cairo, with knobs that make
// chosen calls fail. It also stands between cairo and the write callback of
// every PDF stream surface, keeping each chunk cairo writes before handing it
// on. Like RecordingExec, its functions reach the current recorder: the most
// recently made RecordingCairo still alive. Point CairoBase at Base().
#ifndef TESTS_SUPPORT_RECORDING_CAIRO_H
#define TESTS_SUPPORT_RECORDING_CAIRO_H

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cairo_library.h"
#include "tests/support/call_record.h"
#include "tests/support/object_names.h"

namespace test_support {

// One write of cairo to a stream surface's callback.
struct StreamChunk {
  std::string surface;  // e.g. "pdf1"
  std::string bytes;
  cairo_status_t result;  // what cairo was told
};

class RecordingCairo {
 public:
  RecordingCairo();
  ~RecordingCairo();
  RecordingCairo(const RecordingCairo&) = delete;
  RecordingCairo& operator=(const RecordingCairo&) = delete;

  CairoLibrary* Base() { return &base_; }

  // cairo_create returns null without making a context.
  void FailCreate(bool fail = true) { fail_create_ = fail; }
  // cairo_status / cairo_surface_status answer `status` whatever cairo says.
  void ForceContextStatus(cairo_status_t status);
  void ForceSurfaceStatus(cairo_status_t status);
  // From the `nth` chunk on (1 = the first), stream writes are not handed on
  // and cairo is told CAIRO_STATUS_WRITE_ERROR: a real failure inside cairo.
  void FailStreamWritesFrom(size_t nth) { fail_stream_writes_from_ = nth; }
  // Called before each chunk reaches a stream's own callback, with the
  // chunk's number (1 = the first) and the callback's closure: a test can
  // change what that callback will do with the chunk.
  using StreamWriteHook = std::function<void(size_t number, void* closure)>;
  void BeforeEachStreamWrite(StreamWriteHook hook) { before_stream_write_ = std::move(hook); }

  // Every call so far, in order. PDF surfaces are named pdf1..., image
  // surfaces image1..., patterns pattern1..., contexts cr1....
  std::vector<CallRecord> Calls() const;
  std::vector<std::string> Functions() const;
  std::vector<std::string> Texts(const std::string& function = "") const;

  // The chunks cairo wrote to stream callbacks, in order.
  std::vector<StreamChunk> Chunks() const;
  // The bytes of the chunks the callback accepted, joined.
  std::string AcceptedBytes() const;

  // The write callback and closure the `nth` (0 = first) stream surface was
  // made with.
  cairo_write_func_t StreamCallback(size_t nth) const;
  void* StreamClosure(size_t nth) const;

 private:
  friend struct RecordingCairoCalls;
  struct Stream {
    RecordingCairo* owner;
    std::string name;
    cairo_write_func_t callback;
    void* closure;
  };
  void Record(const std::string& function, std::vector<std::string> args, std::string result = "");
  std::string NameOf(const void* object) const;
  std::string NewName(const void* object, const std::string& kind);

  CairoLibrary base_;
  RecordingCairo* previous_;
  mutable std::mutex lock_;
  std::vector<CallRecord> calls_;
  ObjectNames names_;
  std::deque<Stream> streams_;  // a deque keeps each element where it is
  std::vector<StreamChunk> chunks_;
  bool fail_create_ = false;
  bool force_context_status_ = false;
  cairo_status_t forced_context_status_ = CAIRO_STATUS_SUCCESS;
  bool force_surface_status_ = false;
  cairo_status_t forced_surface_status_ = CAIRO_STATUS_SUCCESS;
  size_t fail_stream_writes_from_ = 0;
  StreamWriteHook before_stream_write_;
};

}  // namespace test_support

#endif
