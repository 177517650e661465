/*
 * Converts a picture to cairo's native pixels, paints it on a one-page PDF whose bytes are counted
 * and dropped, and times each phase. TimeBareCairo does this on bytes the caller keeps;
 * MeasureBareCairo first builds the picture in a new Lua state and hands over that string's bytes.
 * Neighbouring phases share a clock reading, so the four phases add up to the whole except for the
 * last free. Figures are stored only once cairo has succeeded, so a failed call leaves the map as
 * it was.
 */
#include "bench/bare_cairo_measurement.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/lua_picture.h"
#include "bench/native_pixels.h"
#include "bench/peak_memory.h"
#include "bench/stopwatch.h"

namespace bench {
namespace {

// The closure is the caller's uint64_t, which grows by each chunk cairo hands over. Returning any
// other status would put the surface into an error state.
cairo_status_t CountAndDiscard(void* closure, const unsigned char* /*data*/, unsigned int length) {
  *static_cast<uint64_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool TimeBareCairo(const unsigned char* picture, int width, int height,
                   std::map<std::string, double>* values, std::string* failure,
                   bool always_argb32) {
  const size_t pixels = size_t(width) * size_t(height);
  // Reset before the malloc, so that the native buffer counts towards the peak.
  const bool peak_reset = ResetPeakMemory();
  const double faults_before = PageFaults();
  const double cpu_before = CpuSeconds();
  const double start = NowSeconds();
  uint32_t* native = static_cast<uint32_t*>(std::malloc(pixels * 4u));
  if (native == nullptr) {
    *failure = "out of memory";
    return false;
  }
  // The conversion stands first in the && because it fills `native`; after `!always_argb32` it
  // would be skipped and cairo would read uninitialised memory.
  const bool opaque = ArgbBytesToNative(picture, pixels, native) && !always_argb32;
  const double converted = NowSeconds();

  uint64_t output_bytes = 0;
  cairo_surface_t* document =
      cairo_pdf_surface_create_for_stream(&CountAndDiscard, &output_bytes, width, height);
  cairo_pdf_surface_restrict_to_version(document, CAIRO_PDF_VERSION_1_4);
  cairo_t* cr = cairo_create(document);
  cairo_rectangle(cr, 0.0, 0.0, width, height);
  // The surface borrows `native` rather than copying it, so the buffer must outlive it. Both
  // formats take 4 bytes a pixel, hence the stride.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(native), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
      width, height, width * 4);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  // Cairo's errors stick to the context, so one check covers all the calls above, but it has to
  // come before the destroy.
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  const double drew = NowSeconds();

  cairo_surface_finish(document);
  // Finishing explicitly leaves the surface alive, so that an error in writing the page can still
  // be read.
  const bool finished = cairo_surface_status(document) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(document);
  const double finish = NowSeconds();
  const uint64_t peak_before_release = PeakMemoryBytes();

  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  const double released = NowSeconds();
  std::free(native);
  const double end = NowSeconds();
  const double cpu_seconds = CpuSeconds() - cpu_before;
  const double page_faults = PageFaults() - faults_before;
  const uint64_t peak = PeakMemoryBytes();

  if (!drawn || !finished || output_bytes == 0) {
    *failure = "cairo did not make the document";
    return false;
  }
  (*values)["seconds"] = end - start;
  (*values)["cpu_seconds"] = cpu_seconds;
  (*values)["page_faults"] = page_faults;
  (*values)["peak_before_release_bytes"] = double(peak_before_release);
  (*values)["convert_seconds"] = converted - start;
  (*values)["draw_seconds"] = drew - converted;
  (*values)["finish_seconds"] = finish - drew;
  (*values)["release_seconds"] = released - finish;
  (*values)["peak_bytes"] = double(peak);
  (*values)["peak_reset"] = peak_reset ? 1.0 : 0.0;
  (*values)["output_bytes"] = double(output_bytes);
  return true;
}

bool MeasureBareCairo(PictureKind kind, int width, int height,
                      std::map<std::string, double>* values, std::string* failure) {
  LuaState state;
  if (state.get() == nullptr || !SetPictureGlobal(state.get(), kind, width, height, failure)) {
    if (failure->empty()) *failure = "cannot create a Lua state";
    return false;
  }
  lua_getglobal(state.get(), "pixels");
  // The bytes belong to the Lua string, which the stack and the global keep alive until `state`
  // goes at return.
  const unsigned char* picture =
      reinterpret_cast<const unsigned char*>(lua_tostring(state.get(), -1));
  return TimeBareCairo(picture, width, height, values, failure);
}

}  // namespace bench
