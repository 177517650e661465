#include "printing/page_rendering.h"

#include "frame/plugin_state.h"
#include "platform/cairo_calls.h"
#include "platform/exec_calls.h"
#include "printing/device_output.h"
#include "printing/memory_sink.h"
#include "printing/pixel_order.h"

namespace {

// The pixels cairo is to read: the caller's bytes in place where they are
// already native ARGB32 words, else a converted copy in `scratch`.
struct CairoPixels {
  unsigned char* Data;
  APTR Scratch;  // to FreeVec; null when the caller's bytes are used
  // Every alpha byte is 255. cairo then reads the same words as RGB24, which
  // gives the same document without its alpha scan and unpremultiplying.
  bool Opaque;
};

bool MakeCairoPixels(const UBYTE* picture, ULONG pixels, CairoPixels* out) {
  out->Scratch = nullptr;
#if PICTURE_BYTES_ARE_NATIVE_ARGB32
  // cairo only reads a source surface; it wants its data word-aligned.
  if ((reinterpret_cast<uintptr_t>(picture) & 3u) == 0) {
    out->Data = const_cast<unsigned char*>(picture);
    out->Opaque = PictureIsOpaque(picture, pixels);
    return true;
  }
#endif
  // Every byte is written by the conversion, so the block need not be cleared.
  out->Scratch = AllocVec(pixels * 4u, MEMF_ANY);
  if (out->Scratch == nullptr) return false;
  out->Opaque = PictureToNativeArgb32(static_cast<ULONG*>(out->Scratch), picture, pixels);
  out->Data = static_cast<unsigned char*>(out->Scratch);
  return true;
}

}  // namespace

LONG PrintPicture(const UBYTE* picture, ULONG picture_bytes, LONG width, LONG height,
                  CONST_STRPTR device_name, LONG unit) {
  if (CairoBase == nullptr || picture == nullptr || device_name == nullptr) return 0;
  if (width <= 0 || height <= 0 || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE) return 0;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const uint64_t room = DOCUMENT_ROOM_FOR(pixels);
  if (room > 0xFFFFFFFFu) return 0;
  if (picture_bytes < pixels * 4u) return 0;

  UBYTE* buffer = static_cast<UBYTE*>(AllocVec(ULONG(room), MEMF_CLEAR));
  if (buffer == nullptr) return 0;
  MemorySink* sink = static_cast<MemorySink*>(AllocVec(sizeof(MemorySink), MEMF_CLEAR));
  if (sink == nullptr) {
    FreeVec(buffer);
    return 0;
  }
  sink->Buffer = buffer;
  sink->Length = 0;
  sink->Capacity = ULONG(room);
  sink->Refused = 0;

  CairoPixels source;
  if (!MakeCairoPixels(picture, ULONG(pixels), &source)) {
    FreeVec(sink);
    FreeVec(buffer);
    return 0;
  }

  const double page_width = width;
  const double page_height = height;
  cairo_surface_t* document =
      cairo_pdf_surface_create_for_stream(&SinkWrite, sink, page_width, page_height);
  cairo_pdf_surface_restrict_to_version(document, CAIRO_PDF_VERSION_1_4);

  bool drawn = true;
  cairo_surface_t* image = nullptr;
  cairo_pattern_t* pattern = nullptr;
  cairo_t* cr = cairo_create(document);
  if (cr != nullptr) {
    cairo_rectangle(cr, 0.0, 0.0, page_width, page_height);
    const cairo_format_t format = source.Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    image = cairo_image_surface_create_for_data(source.Data, format, width, height, width * 4);
    pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
  }

  // Finishing writes the rest of the document, the page included, through
  // SinkWrite. A failed status means a failed document, but a success does
  // not mean a whole one: cairo loses some refused writes (the trailer's),
  // which only the sink's count of refusals shows.
  cairo_surface_finish(document);
  const bool finished = cairo_surface_status(document) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(document);

  LONG result = 0;
  if (drawn && finished && sink->Refused == 0 && sink->Length != 0) {
    result = WriteToDevice(sink->Buffer, sink->Length, device_name, unit) != 0 ? 1 : 0;
  }

  // The room goes before the picture's surface: destroying that surface has
  // cairo 1.16 copy the whole picture for the snapshot its PDF surface took
  // of it, and a copy that finds no memory crashes inside cairo.
  FreeVec(sink);
  FreeVec(buffer);
  if (cr != nullptr) {
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(image);
  }
  FreeVec(source.Scratch);
  return result;
}
