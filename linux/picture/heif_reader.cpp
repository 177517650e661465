// HEIF files (HEIC, AVIF) through libheif: the primary picture, turned and
// cut as the file's own transforms say (libheif applies them; HEIF gives
// those precedence over an EXIF orientation, which is left alone), with an
// ICC profile honoured. The codecs are libheif's: libde265 for HEVC,
// dav1d or libaom for AV1.
#include <libheif/heif.h>
#include <string.h>  // strsignal

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/picture/child_run.h"
#include "linux/picture/colour_profiles.h"
#include "linux/picture/heif_item_codec.h"
#include "linux/picture/picture_readers.h"
#include "linux/picture/pixel_format.h"

namespace host {
namespace {

// Sides past this are refused by libheif while it reads the file's boxes,
// before any picture is decoded (it is the library's own default as well).
constexpr int kLargestSide = 32768;

// libheif's message, cut short, with anything unprintable (it may span
// lines) replaced.
struct Words {
  explicit Words(const heif_error& error) {
    std::snprintf(text, sizeof text, "%s", error.message != nullptr ? error.message : "");
    for (char* c = text; *c != '\0'; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) == 0x7f) *c = ' ';
  }
  char text[120];
};

const char* Damaged(const heif_error& error, PictureCanvas* canvas) {
  if (error.subcode == heif_suberror_End_of_data) return "the HEIF file ends too early";
  return canvas->Refusal("the HEIF file is damaged (%s)", Words(error).text);
}

const char* Refusal(const heif_error& error, const uint8_t* data, size_t size,
                    PictureCanvas* canvas) {
  // libheif's limits (kLargestSide among them) come as a shortage of memory.
  if (error.subcode == heif_suberror_Security_limit_exceeded)
    return canvas->Refusal(
        "the HEIF file's picture is larger than libheif takes (sides of at most %d pixels)",
        kLargestSide);
  if (error.code == heif_error_Memory_allocation_error)
    return "there is not enough memory for the picture";
  // A picture in a codec libheif has no decoder for here, or knows not at
  // all: named, as the file's boxes name it.
  if (error.code == heif_error_Unsupported_feature &&
      (error.subcode == heif_suberror_Unsupported_codec ||
       error.subcode == heif_suberror_Unsupported_image_type))
    if (const char* codec = HeifPrimaryCodec(data, size))
      return canvas->Refusal("the HEIF file is coded in %s, which libheif here cannot decode",
                             codec);
  if (error.code == heif_error_Unsupported_feature || error.code == heif_error_Unsupported_filetype)
    return canvas->Refusal("the HEIF file uses a feature libheif here does not read (%s)",
                           Words(error).text);
  return Damaged(error, canvas);
}

struct HeifWork {
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  heif_decoding_options* options = nullptr;
  uint8_t* profile = nullptr;
};

// The file's ICC profile (null when it has none: then, as nclx or nothing,
// its colours are taken as sRGB).
void ReadProfile(HeifWork* work, size_t* size) {
  *size = 0;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(work->handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return;
  const size_t length = heif_image_handle_get_raw_color_profile_size(work->handle);
  if (length == 0) return;
  work->profile = static_cast<uint8_t*>(std::malloc(length));
  if (work->profile == nullptr) return;
  if (heif_image_handle_get_raw_color_profile(work->handle, work->profile).code == heif_error_Ok)
    *size = length;
}

// Decodes the primary picture into `pixels` (width x height, 4 bytes a
// pixel, rows one after another); null, or why not.
const char* DecodeInto(HeifWork* work, const uint8_t* data, size_t size, int width, int height,
                       uint8_t* pixels, PictureCanvas* canvas) {
  const heif_error error = heif_decode_image(work->handle, &work->image, heif_colorspace_RGB,
                                             heif_chroma_interleaved_RGBA, work->options);
  if (error.code != heif_error_Ok) return Refusal(error, data, size, canvas);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(work->image, heif_channel_interleaved, &stride);
  if (plane == nullptr || stride < width * 4 ||
      heif_image_get_width(work->image, heif_channel_interleaved) != width ||
      heif_image_get_height(work->image, heif_channel_interleaved) != height)
    return "the HEIF file is damaged (its picture is not the size it says)";
  const size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y) std::memcpy(pixels + y * row, plane + size_t(y) * stride, row);
  heif_image_release(work->image);
  work->image = nullptr;
  return nullptr;
}

// What the decoding child hands back, in memory shared with this process:
// this, then the pixels.
struct ChildResult {
  bool decoded;
  char reason[240];
};

struct ChildJob {
  HeifWork* work;
  const uint8_t* data;
  size_t size;
  int width, height;
  ChildResult* result;
  uint8_t* pixels;
};

void DecodeInChild(void* context) {
  ChildJob* job = static_cast<ChildJob*>(context);
  PictureCanvas words;  // only for the reason's text
  const char* failure =
      DecodeInto(job->work, job->data, job->size, job->width, job->height, job->pixels, &words);
  if (failure != nullptr)
    std::snprintf(job->result->reason, sizeof job->result->reason, "%s", failure);
  else
    job->result->decoded = true;
}

// libheif and its codecs stop the process (assert) on some damaged files
// rather than report them: the picture is decoded in a child process, which
// is all that such a file takes down.
const char* DecodeApart(HeifWork* work, const uint8_t* data, size_t size, PictureCanvas* canvas) {
  const int width = static_cast<int>(canvas->width()), height = static_cast<int>(canvas->height());
  const size_t pixel_bytes = canvas->pixel_count() * 4;
  const size_t shared_bytes = sizeof(ChildResult) + pixel_bytes;
  void* shared = MapShared(shared_bytes);
  if (shared == nullptr) return "there is not enough memory for the picture";
  ChildJob job = {work,
                  data,
                  size,
                  width,
                  height,
                  static_cast<ChildResult*>(shared),
                  static_cast<uint8_t*>(shared) + sizeof(ChildResult)};
  int code = 0;
  const char* failure = nullptr;
  switch (RunInChild(&DecodeInChild, &job, &code)) {
    case ChildEnd::kNotStarted:  // no process to spare: decoded here
      failure = DecodeInto(work, data, size, width, height, canvas->pixels(), canvas);
      break;
    case ChildEnd::kKilled:
      failure =
          canvas->Refusal("the HEIF file is damaged (libheif stopped on it: %s)", strsignal(code));
      break;
    case ChildEnd::kFailed:
      failure = canvas->Refusal(
          "the HEIF file could not be decoded (its decoder ended with code %d)", code);
      break;
    case ChildEnd::kFinished:
      if (job.result->decoded)
        std::memcpy(canvas->pixels(), job.pixels, pixel_bytes);
      else
        failure = canvas->Refusal("%s", job.result->reason);
      break;
  }
  UnmapShared(shared, shared_bytes);
  return failure;
}

const char* Decode(const uint8_t* data, size_t size, PictureCanvas* canvas, HeifWork* work) {
  work->context = heif_context_alloc();
  if (work->context == nullptr) return "there is not enough memory to read the HEIF file";
  heif_context_set_maximum_image_size_limit(work->context, kLargestSide);
  heif_error error = heif_context_read_from_memory_without_copy(work->context, data, size, nullptr);
  if (error.code != heif_error_Ok) return Refusal(error, data, size, canvas);
  error = heif_context_get_primary_image_handle(work->context, &work->handle);
  if (error.code != heif_error_Ok) return Refusal(error, data, size, canvas);
  // The size the file claims (turned and cut), before anything is decoded.
  const int width = heif_image_handle_get_width(work->handle);
  const int height = heif_image_handle_get_height(work->handle);
  if (width <= 0 || height <= 0) return "the HEIF file says its picture has no pixels";
  if (const char* failure = canvas->Allocate(width, height)) return failure;

  work->options = heif_decoding_options_alloc();
  if (work->options == nullptr) return "there is not enough memory to read the HEIF file";
  work->options->convert_hdr_to_8bit = 1;
  if (const char* failure = DecodeApart(work, data, size, canvas)) return failure;

  const size_t count = canvas->pixel_count();
  if (heif_image_handle_has_alpha_channel(work->handle) &&
      heif_image_handle_is_premultiplied_alpha(work->handle))
    PremultipliedRgbaToStraight(canvas->pixels(), count);
  size_t profile_size = 0;
  ReadProfile(work, &profile_size);
  IccToSrgb(work->profile, profile_size, canvas->pixels(), count);
  return nullptr;
}

}  // namespace

bool LooksLikeHeif(const uint8_t* data, size_t size) {
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const int length = size < 4096 ? static_cast<int>(size) : 4096;
  return heif_check_filetype(data, length) != heif_filetype_no;
}

const char* ReadHeif(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  HeifWork work;
  const char* failure = Decode(data, size, canvas, &work);
  heif_image_release(work.image);
  heif_decoding_options_free(work.options);
  heif_image_handle_release(work.handle);
  heif_context_free(work.context);
  std::free(work.profile);
  return failure;
}

}  // namespace host
