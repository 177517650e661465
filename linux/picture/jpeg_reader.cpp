// JPEG files through libjpeg-turbo (its libjpeg interface), with the EXIF
// orientation applied and an embedded ICC profile honoured.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "linux/picture/colour_profiles.h"
#include "linux/picture/exif_orientation.h"
#include "linux/picture/picture_readers.h"

namespace host {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  jmp_buf jump;
  bool ran_out;    // the file ended
  bool cut_short;  // a scan's data ended before its picture did
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  cinfo->err->format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are not printed; the two that say the data stopped short are
// remembered, since libjpeg then makes up the rest of the picture.
void OnMessage(j_common_ptr cinfo, int level) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level >= 0) return;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->ran_out = true;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) errors->cut_short = true;
}

const char* ShortData(const JpegErrors& errors) {
  if (errors.ran_out) return "the JPEG file ends too early";
  if (errors.cut_short) return "the JPEG file is damaged (its picture data stops short)";
  return nullptr;
}

int OrientationOf(jpeg_decompress_struct* cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      const int orientation = ExifOrientation(m->data, m->data_length);
      if (orientation != 1) return orientation;
    }
  return 1;
}

// Rows decoded at a time where the picture is turned: enough for each
// pixel of a turned row to be written as part of a 64-byte run.
constexpr uint32_t kBlockRows = 16;

struct JpegWork {
  uint8_t* rows = nullptr;     // stored rows, when they cannot be decoded in place
  uint8_t* profile = nullptr;  // the embedded ICC profile (libjpeg's malloc)
  unsigned profile_size = 0;
  CmykToRgba* cmyk = nullptr;
};

const char* Decode(jpeg_decompress_struct* cinfo, JpegErrors* errors, const uint8_t* data,
                   size_t size, PictureCanvas* canvas, JpegWork* work) {
  if (setjmp(errors->jump)) {
    if (const char* failure = ShortData(*errors)) return failure;
    return canvas->Refusal("the JPEG file is damaged (%s)", errors->message);
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(cinfo, TRUE);
  if (const char* failure = ShortData(*errors)) return failure;
  // Before libjpeg allocates for the frame (a progressive file's whole
  // coefficient buffer, up to 8 bytes a pixel, comes first); libjpeg's own
  // bound is what a picture at the limit may need.
  if (const char* failure = CheckPictureSize(cinfo->image_width, cinfo->image_height, canvas))
    return failure;
  cinfo->mem->max_memory_to_use = static_cast<long>(PicturePixelLimit() * 8 + (64 << 20));
  jpeg_read_icc_profile(cinfo, &work->profile, &work->profile_size);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);  // reads a progressive file whole
  if (const char* failure = ShortData(*errors)) return failure;
  const uint32_t width = cinfo->output_width, height = cinfo->output_height;
  if (const char* failure = canvas->Allocate(width, height, OrientationOf(cinfo))) return failure;
  if (cmyk) {
    // Adobe's programs write CMYK inverted, and say so in their APP14 marker.
    work->cmyk =
        new (std::nothrow) CmykToRgba(work->profile, work->profile_size, cinfo->saw_Adobe_marker);
    if (work->cmyk == nullptr) return "there is not enough memory for the picture";
  }
  if (cmyk || canvas->StoredRow(0) == nullptr) {
    work->rows = static_cast<uint8_t*>(std::malloc(size_t{width} * 4 * kBlockRows));
    if (work->rows == nullptr) return "there is not enough memory for the picture";
  }
  while (cinfo->output_scanline < height) {
    // No point decoding what libjpeg makes up.
    if (const char* failure = ShortData(*errors)) return failure;
    const uint32_t y = cinfo->output_scanline;
    if (!cmyk && canvas->StoredRow(y) != nullptr) {
      JSAMPROW into = canvas->StoredRow(y);
      if (jpeg_read_scanlines(cinfo, &into, 1) != 1) return "the JPEG file ends too early";
      continue;
    }
    uint32_t got = 0;
    while (got < kBlockRows && cinfo->output_scanline < height) {
      JSAMPROW into = work->rows + size_t{got} * width * 4;
      if (jpeg_read_scanlines(cinfo, &into, 1) != 1) return "the JPEG file ends too early";
      ++got;
    }
    for (uint32_t k = 0; cmyk && k < got; ++k) {
      uint8_t* row = work->rows + size_t{k} * width * 4;
      uint8_t* in_place = canvas->StoredRow(y + k);
      work->cmyk->Convert(row, in_place != nullptr ? in_place : row, width);
    }
    if (canvas->StoredRow(y) == nullptr) canvas->PutRows(y, got, work->rows);
  }
  jpeg_finish_decompress(cinfo);
  if (const char* failure = ShortData(*errors)) return failure;
  if (!cmyk) IccToSrgb(work->profile, work->profile_size, canvas->pixels(), canvas->pixel_count());
  return nullptr;
}

}  // namespace

const char* ReadJpeg(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &OnError;
  errors.manager.emit_message = &OnMessage;
  errors.ran_out = false;
  errors.cut_short = false;
  errors.message[0] = '\0';
  JpegWork work;
  const char* failure = Decode(&cinfo, &errors, data, size, canvas, &work);
  jpeg_destroy_decompress(&cinfo);
  delete work.cmyk;
  std::free(work.rows);
  std::free(work.profile);
  return failure;
}

}  // namespace host
