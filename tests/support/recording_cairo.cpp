/*
 * Puts a recording layer between the code under test and the real cairo. The constructor copies
 * the system's function table and replaces entries with wrappers, which find the recorder through
 * current_recorder, log the call under stable object names and normally pass it on to cairo.
 * Document bytes come back the other way: cairo calls StreamWrite, which logs each chunk and
 * passes it to the caller's own callback. One mutex guards the calls, chunks, streams and names,
 * and it is not held while cairo or a callback runs.
 */
#include "tests/support/recording_cairo.h"

#include <cstdio>
#include <cstdlib>

#include "linux/cairo/system_cairo_base.h"
#include "tests/support/event_sequence.h"

namespace test_support {
namespace {

// The table holds plain functions without a recorder argument, so the wrappers reach the recorder
// through this pointer.
RecordingCairo* current_recorder = nullptr;

CairoLibrary* Real() {
  return cairo_layer::SystemCairoBase();
}

std::string Number(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 595.2756 is recorded as "595.276"
  // and 40.0 as "40". Expected texts in tests must be written that way.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// The functions of the recording table; nothing may throw out of them.
struct RecordingCairoCalls {
  static RecordingCairo& Current() noexcept {
    if (current_recorder == nullptr) {
      std::fprintf(stderr, "RecordingCairo: cairo call without a current recorder\n");
      std::abort();
    }
    return *current_recorder;
  }

  static cairo_status_t StreamWrite(void* closure, const unsigned char* data,
                                    unsigned int length) noexcept {
    // The closure is the Stream that PdfSurfaceCreateForStream registered, not the caller's
    // closure. Its owner leads to the right recorder even if another one is current by now.
    auto* stream = static_cast<RecordingCairo::Stream*>(closure);
    RecordingCairo& r = *stream->owner;
    size_t number;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      // Counts from 1 over the chunks of all streams together, not for each stream.
      number = r.chunks_.size() + 1;
    }
    // With fail_stream_writes_from_ at 3, writes 1 and 2 go through and the third and later ones
    // fail; 0 turns this off.
    const bool fail = r.fail_stream_writes_from_ != 0 && number >= r.fail_stream_writes_from_;
    // The hook and the callback run without the lock, so they may query the recorder; the mutex is
    // not recursive and would otherwise deadlock. A write made to fail reaches neither of them.
    if (!fail && r.before_stream_write_) r.before_stream_write_(number, stream->closure);
    const cairo_status_t result =
        fail ? CAIRO_STATUS_WRITE_ERROR : stream->callback(stream->closure, data, length);
    std::lock_guard<std::mutex> hold(r.lock_);
    // Failed chunks are stored too, with their result, so that AcceptedBytes can leave them out.
    // The bytes are copied because the data belongs to cairo.
    r.chunks_.push_back(
        {stream->name, std::string(reinterpret_cast<const char*>(data), length), result});
    return result;
  }

  static cairo_surface_t* PdfSurfaceCreateForStream(cairo_write_func_t write_func, void* closure,
                                                    double width, double height) noexcept {
    RecordingCairo& r = Current();
    RecordingCairo::Stream* stream;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      // Named before cairo is called: cairo may write while it makes the surface.
      const int number = static_cast<int>(r.streams_.size()) + 1;
      r.streams_.push_back({&r, "pdf" + std::to_string(number), write_func, closure});
      // cairo keeps this address as its closure for later writes, so the element must stay where
      // it is when more streams are added.
      stream = &r.streams_.back();
    }
    // Called with the lock released, as a write during creation enters StreamWrite, which takes
    // it. cairo gets StreamWrite and the Stream in place of the caller's own pair.
    cairo_surface_t* surface =
        Real()->pdf_surface_create_for_stream(&StreamWrite, stream, width, height);
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      // The surface shares its stream's name, so chunks and calls marked "pdf1" belong together.
      r.names_.NameAs(surface, stream->name);
    }
    r.Record("pdf_surface_create_for_stream",
             {write_func ? "callback" : "null", closure ? "closure" : "null", Number(width),
              Number(height)},
             stream->name);
    return surface;
  }

  static void PdfSurfaceRestrictToVersion(cairo_surface_t* surface,
                                          cairo_pdf_version_t version) noexcept {
    RecordingCairo& r = Current();
    r.Record("pdf_surface_restrict_to_version", {r.NameOf(surface), Number(version)});
    Real()->pdf_surface_restrict_to_version(surface, version);
  }

  static cairo_surface_t* ImageSurfaceCreateForData(unsigned char* data, cairo_format_t format,
                                                    int width, int height, int stride) noexcept {
    RecordingCairo& r = Current();
    // Creation comes before the record here, as the new object's address is needed to name it. The
    // pixel address is logged only as "data" or "null", since it would differ between runs.
    cairo_surface_t* surface =
        Real()->image_surface_create_for_data(data, format, width, height, stride);
    r.Record(
        "image_surface_create_for_data",
        {data ? "data" : "null", Number(format), Number(width), Number(height), Number(stride)},
        r.NewName(surface, "image"));
    return surface;
  }

  static cairo_pattern_t* PatternCreateForSurface(cairo_surface_t* surface) noexcept {
    RecordingCairo& r = Current();
    cairo_pattern_t* pattern = Real()->pattern_create_for_surface(surface);
    const std::string of = r.NameOf(surface);
    r.Record("pattern_create_for_surface", {of}, r.NewName(pattern, "pattern"));
    return pattern;
  }

  static void PatternSetExtend(cairo_pattern_t* pattern, cairo_extend_t extend) noexcept {
    RecordingCairo& r = Current();
    r.Record("pattern_set_extend", {r.NameOf(pattern), Number(extend)});
    Real()->pattern_set_extend(pattern, extend);
  }

  static void PatternDestroy(cairo_pattern_t* pattern) noexcept {
    RecordingCairo& r = Current();
    // Recorded while the address still belongs to this pattern; once destroyed, it may be reused
    // for another object.
    r.Record("pattern_destroy", {r.NameOf(pattern)});
    Real()->pattern_destroy(pattern);
  }

  static cairo_t* Create(cairo_surface_t* target) noexcept {
    RecordingCairo& r = Current();
    // A forced failure returns null without calling cairo, yet the attempt is still recorded.
    cairo_t* cr = r.fail_create_ ? nullptr : Real()->create(target);
    const std::string of = r.NameOf(target);
    r.Record("create", {of}, r.NewName(cr, "cr"));
    return cr;
  }

  static void Rectangle(cairo_t* cr, double x, double y, double width, double height) noexcept {
    RecordingCairo& r = Current();
    r.Record("rectangle", {r.NameOf(cr), Number(x), Number(y), Number(width), Number(height)});
    Real()->rectangle(cr, x, y, width, height);
  }

  static void SetSource(cairo_t* cr, cairo_pattern_t* source) noexcept {
    RecordingCairo& r = Current();
    r.Record("set_source", {r.NameOf(cr), r.NameOf(source)});
    Real()->set_source(cr, source);
  }

  static void Fill(cairo_t* cr) noexcept {
    RecordingCairo& r = Current();
    r.Record("fill", {r.NameOf(cr)});
    Real()->fill(cr);
  }

  static cairo_status_t Status(cairo_t* cr) noexcept {
    RecordingCairo& r = Current();
    cairo_status_t status = Real()->status(cr);
    // Only the answer is replaced, the real context keeps its own state. The record holds the
    // status the caller receives, not cairo's.
    if (r.force_context_status_) status = r.forced_context_status_;
    r.Record("status", {r.NameOf(cr)}, Number(status));
    return status;
  }

  static void Destroy(cairo_t* cr) noexcept {
    RecordingCairo& r = Current();
    r.Record("destroy", {r.NameOf(cr)});
    Real()->destroy(cr);
  }

  static void SurfaceFinish(cairo_surface_t* surface) noexcept {
    RecordingCairo& r = Current();
    // cairo writes the document while finishing: the record goes first.
    r.Record("surface_finish", {r.NameOf(surface)});
    Real()->surface_finish(surface);
  }

  static cairo_status_t SurfaceStatus(cairo_surface_t* surface) noexcept {
    RecordingCairo& r = Current();
    cairo_status_t status = Real()->surface_status(surface);
    // As in Status, the forced value goes to both the caller and the record, while the surface
    // itself stays unaffected.
    if (r.force_surface_status_) status = r.forced_surface_status_;
    r.Record("surface_status", {r.NameOf(surface)}, Number(status));
    return status;
  }

  static void SurfaceDestroy(cairo_surface_t* surface) noexcept {
    RecordingCairo& r = Current();
    // Destroying the last reference to an unfinished surface also finishes it, so StreamWrite may
    // run inside the call below; the record therefore goes first.
    r.Record("surface_destroy", {r.NameOf(surface)});
    Real()->surface_destroy(surface);
  }
};

// base_ is a copy, so the system's own table stays unchanged and Real() still leads to cairo;
// changing that table instead would make the wrappers call themselves. Entries not replaced below
// go straight to cairo unrecorded.
RecordingCairo::RecordingCairo() : base_(*Real()), previous_(current_recorder) {
  base_.pdf_surface_create_for_stream = &RecordingCairoCalls::PdfSurfaceCreateForStream;
  base_.pdf_surface_restrict_to_version = &RecordingCairoCalls::PdfSurfaceRestrictToVersion;
  base_.image_surface_create_for_data = &RecordingCairoCalls::ImageSurfaceCreateForData;
  base_.pattern_create_for_surface = &RecordingCairoCalls::PatternCreateForSurface;
  base_.pattern_set_extend = &RecordingCairoCalls::PatternSetExtend;
  base_.pattern_destroy = &RecordingCairoCalls::PatternDestroy;
  base_.create = &RecordingCairoCalls::Create;
  base_.rectangle = &RecordingCairoCalls::Rectangle;
  base_.set_source = &RecordingCairoCalls::SetSource;
  base_.fill = &RecordingCairoCalls::Fill;
  base_.status = &RecordingCairoCalls::Status;
  base_.destroy = &RecordingCairoCalls::Destroy;
  base_.surface_finish = &RecordingCairoCalls::SurfaceFinish;
  base_.surface_status = &RecordingCairoCalls::SurfaceStatus;
  base_.surface_destroy = &RecordingCairoCalls::SurfaceDestroy;
  current_recorder = this;
}

RecordingCairo::~RecordingCairo() {
  // Recorders nest like a stack and must be destroyed in the reverse order of their making, or
  // this could restore a pointer to one already gone.
  current_recorder = previous_;
}

void RecordingCairo::ForceContextStatus(cairo_status_t status) {
  // A separate flag lets any status be forced, CAIRO_STATUS_SUCCESS included.
  force_context_status_ = true;
  forced_context_status_ = status;
}

void RecordingCairo::ForceSurfaceStatus(cairo_status_t status) {
  force_surface_status_ = true;
  forced_surface_status_ = status;
}

std::vector<CallRecord> RecordingCairo::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

std::vector<std::string> RecordingCairo::Functions() const {
  // Works on the copy from Calls(), which takes the lock itself, so lock_ must not be held here.
  return CallFunctions(Calls());
}

std::vector<std::string> RecordingCairo::Texts(const std::string& function) const {
  return CallTexts(Calls(), function);
}

std::vector<StreamChunk> RecordingCairo::Chunks() const {
  std::lock_guard<std::mutex> hold(lock_);
  return chunks_;
}

std::string RecordingCairo::AcceptedBytes() const {
  std::string bytes;
  for (const StreamChunk& chunk : Chunks()) {
    // Joins the chunks of all streams in recorded order: "ab" accepted, "cd" refused and "ef"
    // accepted give "abef".
    if (chunk.result == CAIRO_STATUS_SUCCESS) bytes += chunk.bytes;
  }
  return bytes;
}

cairo_write_func_t RecordingCairo::StreamCallback(size_t nth) const {
  std::lock_guard<std::mutex> hold(lock_);
  // nth counts from 0, so 0 is the stream named "pdf1". The result is the callback the caller
  // passed in, not StreamWrite; past the end it is null.
  return nth < streams_.size() ? streams_[nth].callback : nullptr;
}

void* RecordingCairo::StreamClosure(size_t nth) const {
  std::lock_guard<std::mutex> hold(lock_);
  return nth < streams_.size() ? streams_[nth].closure : nullptr;
}

void RecordingCairo::Record(const std::string& function, std::vector<std::string> args,
                            std::string result) {
  CallRecord call{function, std::move(args), std::move(result)};
  // Taken before the lock, so with several threads the order in calls_ may differ from that of the
  // sequence numbers.
  call.sequence = NextSequence();
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(std::move(call));
}

std::string RecordingCairo::NameOf(const void* object) const {
  // Takes the lock by itself: wrappers call this and NewName before Record, never while holding
  // lock_.
  std::lock_guard<std::mutex> hold(lock_);
  return names_.Of(object);
}

std::string RecordingCairo::NewName(const void* object, const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  return names_.Name(object, kind);
}

}  // namespace test_support
