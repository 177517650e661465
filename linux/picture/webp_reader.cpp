// WebP files through libwebp: lossy, lossless, with alpha, and the first
// frame of an animation (libwebpdemux finds it), turned as an EXIF chunk
// says and with an ICC chunk honoured.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>

#include "linux/picture/colour_profiles.h"
#include "linux/picture/exif_orientation.h"
#include "linux/picture/picture_readers.h"

namespace host {
namespace {

// A chunk of the file (ICCP, EXIF), or nothing.
struct Chunk {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

Chunk FirstChunk(WebPDemuxer* demux, const char* fourcc) {
  Chunk chunk;
  WebPChunkIterator found;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &found)) {
    chunk.bytes = found.chunk.bytes;
    chunk.size = found.chunk.size;
  }
  WebPDemuxReleaseChunkIterator(&found);
  return chunk;
}

const char* Refusal(VP8StatusCode status, PictureCanvas* canvas) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP file ends too early";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "there is not enough memory for the picture";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "the WebP file uses a feature libwebp does not decode";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the WebP file is damaged (its compressed picture is invalid)";
    default:
      return canvas->Refusal("the WebP file is damaged (libwebp's status %d)",
                             static_cast<int>(status));
  }
}

// Decodes one frame's data as straight RGBA into `into`, a picture of
// `stride` bytes a row, at the frame's place.
VP8StatusCode DecodeFrame(const WebPIterator& frame, uint8_t* into, size_t stride) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = into + size_t(frame.y_offset) * stride + size_t(frame.x_offset) * 4;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = stride * (size_t(frame.height) - 1) + size_t(frame.width) * 4;
  const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  return status;
}

struct WebpWork {
  WebPDemuxer* demux = nullptr;
  WebPIterator frame;
  bool have_frame = false;
  uint8_t* stored = nullptr;  // the stored picture, when the canvas turns it
};

const char* Decode(const uint8_t* data, size_t size, PictureCanvas* canvas, WebpWork* work) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data, size, &features);
  if (status != VP8_STATUS_OK) return Refusal(status, canvas);
  const WebPData whole = {data, size};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  work->demux = WebPDemuxPartial(&whole, &state);
  if (work->demux == nullptr || state == WEBP_DEMUX_PARSING_HEADER)
    return state == WEBP_DEMUX_PARSE_ERROR ? "the WebP file is damaged (its chunks are invalid)"
                                           : "the WebP file ends too early";
  // An animation's canvas; a still picture's own size.
  const uint32_t width = WebPDemuxGetI(work->demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(work->demux, WEBP_FF_CANVAS_HEIGHT);
  const Chunk exif = FirstChunk(work->demux, "EXIF");
  const int orientation = TiffOrientation(exif.bytes, exif.size);
  // The size the header claims, before anything is decoded.
  if (const char* failure = canvas->Allocate(width, height, orientation)) return failure;
  work->have_frame = WebPDemuxGetFrame(work->demux, 1, &work->frame) != 0;
  if (!work->have_frame)
    return state == WEBP_DEMUX_DONE ? "the WebP file holds no picture"
                                    : "the WebP file ends too early";
  const WebPIterator& frame = work->frame;
  if (!frame.complete) return "the WebP file ends too early";
  if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
      uint32_t(frame.x_offset + frame.width) > width ||
      uint32_t(frame.y_offset + frame.height) > height)
    return "the WebP file is damaged (its first frame lies outside its picture)";
  const size_t stride = size_t{width} * 4;
  uint8_t* into = canvas->StoredRow(0);
  if (into == nullptr) {
    // Whatever the first frame leaves uncovered stays transparent.
    work->stored = static_cast<uint8_t*>(std::calloc(size_t{height} * stride, 1));
    if (work->stored == nullptr) return "there is not enough memory for the picture";
    into = work->stored;
  }
  const VP8StatusCode decoded = DecodeFrame(frame, into, stride);
  if (decoded != VP8_STATUS_OK) return Refusal(decoded, canvas);
  if (work->stored != nullptr) canvas->PutRows(0, height, work->stored);
  const Chunk profile = FirstChunk(work->demux, "ICCP");
  IccToSrgb(profile.bytes, profile.size, canvas->pixels(), canvas->pixel_count());
  return nullptr;
}

}  // namespace

const char* ReadWebp(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  WebpWork work;
  const char* failure = Decode(data, size, canvas, &work);
  if (work.have_frame) WebPDemuxReleaseIterator(&work.frame);
  WebPDemuxDelete(work.demux);
  std::free(work.stored);
  return failure;
}

}  // namespace host
