// PNG files through libpng, the format's reference library; the pixel data
// of plain files through libdeflate (png_pixel_data.h), when it is sound.
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/picture/colour_profiles.h"
#include "linux/picture/exif_orientation.h"
#include "linux/picture/picture_readers.h"
#include "linux/picture/png_pixel_data.h"

namespace host {
namespace {

// Rows decoded at a time where the picture is turned.
constexpr png_uint_32 kBlockRows = 16;

// The most a chunk that is read may take in memory, inflated (an ICC
// profile is rarely over a megabyte).
constexpr png_alloc_size_t kMostChunkBytes = png_alloc_size_t{8} << 20;

// IHDR is the first chunk (libpng refuses the file otherwise) and ends here.
constexpr size_t kIhdrEnd = 8 + 8 + 13 + 4;

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool ran_out;
  char error[160];
  png_infop info;
  PictureCanvas* canvas;
  bool size_checked;
  const char* refusal;  // the picture's size is refused
};

void ReadBytes(png_structp png, png_bytep into, size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // The first read past IHDR: libpng has checked the header, and the size
  // it gives is checked before any chunk after it is read.
  if (!source->size_checked && source->at >= kIhdrEnd) {
    source->size_checked = true;
    source->refusal = CheckPictureSize(png_get_image_width(png, source->info),
                                       png_get_image_height(png, source->info), source->canvas);
    if (source->refusal != nullptr) png_error(png, "too large");
  }
  if (count > source->size - source->at) {
    source->ran_out = true;
    png_error(png, "file ends");
  }
  std::memcpy(into, source->data + source->at, count);
  source->at += count;
}

void OnError(png_structp png, png_const_charp message) {
  PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->error, sizeof source->error, "%s", message);
  png_longjmp(png, 1);
}

// A damaged ancillary chunk is dropped, as libpng does by default; nothing
// is printed about it.
void OnWarning(png_structp, png_const_charp) {}

// How the eXIf block (before the pixels) says the picture is turned; 1 as
// stored. Most writers store its TIFF structure, some with JPEG's prefix.
int Orientation(png_structp png, png_infop info) {
  png_uint_32 size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &size, &exif) == 0 || exif == nullptr) return 1;
  return TiffOrientation(exif, size);
}

// Whether cHRM's white point and primaries (x, y of white, red, green,
// blue) are sRGB's, as a file stores them (to five decimals).
bool AreSrgbPrimaries(const double* chromaticities) {
  static const double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  for (int i = 0; i < 8; ++i)
    if (chromaticities[i] < kSrgb[i] - 0.00001 || chromaticities[i] > kSrgb[i] + 0.00001)
      return false;
  return true;
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A grey ICC profile in the iCCP chunk of a colour file, which libpng
// drops: inflated into `*profile` (to free), or false. The chunk must be
// whole, its CRC right, and before the pixels, as libpng would want it.
bool GreyProfileOfColourFile(const PngSource& source, uint8_t** profile, size_t* size) {
  const uint8_t* data = source.data;
  for (size_t at = 8; source.size - at >= 12;) {
    const uint32_t length = Be32(data + at);
    if (length > source.size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) return false;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      if (libdeflate_crc32(0, type, size_t{length} + 4) != Be32(type + 4 + length)) return false;
      const uint8_t* name_end = static_cast<const uint8_t*>(std::memchr(type + 4, 0, length));
      if (name_end == nullptr || size_t(name_end - type - 4) + 2 > length || name_end[1] != 0)
        return false;
      const uint8_t* stream = name_end + 2;
      const size_t stream_size = length - size_t(stream - type - 4);
      *profile = static_cast<uint8_t*>(std::malloc(kMostChunkBytes));
      libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
      const bool inflated =
          *profile != nullptr && inflater != nullptr &&
          libdeflate_zlib_decompress(inflater, stream, stream_size, *profile, kMostChunkBytes,
                                     size) == LIBDEFLATE_SUCCESS &&
          *size >= 128 && std::memcmp(*profile + 16, "GRAY", 4) == 0;
      libdeflate_free_decompressor(inflater);
      return inflated;
    }
    at += size_t{length} + 12;
  }
  return false;
}

// The file's own colour description, in the order PNG gives them weight:
// an ICC profile, then sRGB, then gamma with chromaticities.
void ToSrgb(png_structp png, png_infop info, const PngSource& source, PictureCanvas* canvas) {
  uint8_t* pixels = canvas->pixels();
  const size_t count = canvas->pixel_count();
  png_charp name = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  int compression = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size) != 0) {
    IccToSrgb(profile, profile_size, pixels, count);
    return;
  }
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0) {
    uint8_t* grey = nullptr;
    size_t grey_size = 0;
    const bool found = GreyProfileOfColourFile(source, &grey, &grey_size);
    if (found) GreyIccToSrgbChannels(grey, grey_size, pixels, count);
    std::free(grey);
    if (found) return;
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent) != 0) return;
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) == 0) return;
  double c[8];
  const bool has_chromaticities =
      png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
  // 1/2.2 without primaries of its own, or with sRGB's (as ImageMagick
  // writes every PNG), is how most programs write sRGB.
  if (gamma > 0.4545 && gamma < 0.4546 && (!has_chromaticities || AreSrgbPrimaries(c))) return;
  GammaToSrgb(gamma, has_chromaticities ? c : nullptr, pixels, count);
}

// Everything between setjmp and the end: no object here has a destructor
// that a longjmp from libpng would skip (the row table and the rows of a
// turned picture are the caller's).
const char* Decode(png_structp png, png_infop info, PngSource* source, PictureCanvas* canvas,
                   bool fast_path, png_bytep** rows, uint8_t** turned) {
  if (setjmp(png_jmpbuf(png))) {
    if (source->refusal != nullptr) return source->refusal;
    if (source->ran_out) return "the PNG file ends too early";
    return canvas->Refusal("the PNG file is damaged (%s)", source->error);
  }
  png_set_read_fn(png, source, &ReadBytes);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // Nothing here uses text or the other chunks of words and tables: libpng
  // skips them (checking their CRCs) instead of inflating and keeping them,
  // which a few kilobytes of zTXt can make gigabytes. Those it still reads
  // (iCCP, eXIf) are held to what a real profile or EXIF block needs.
  static const png_byte kUnused[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0',
                                     'i', 'T', 'X', 't', '\0', 's', 'P', 'L', 'T', '\0',
                                     'p', 'C', 'A', 'L', '\0', 's', 'C', 'A', 'L', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof kUnused / 5);
  png_set_chunk_malloc_max(png, kMostChunkBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  const bool plain =
      IsPlainPng(png_get_bit_depth(png, info), colour_type, png_get_interlace_type(png, info),
                 png_get_valid(png, info, PNG_INFO_tRNS) != 0);
  // Before libpng sizes its row buffers: a picture too large to load is
  // refused as that, whatever libpng would have made of it.
  if (const char* failure = canvas->Allocate(width, height, Orientation(png, info))) return failure;
  if (plain && fast_path) {
    // libpng has read and checked every chunk up to the pixels; those, and
    // the chunks after them, are read here when nothing about them is amiss.
    if (ReadPlainPngPixels(source->data, source->size, width, height, colour_type, canvas)) {
      ToSrgb(png, info, *source, canvas);
      return nullptr;
    }
  }
  // To 8-bit R, G, B, A whatever the file holds.
  png_set_expand(png);
  png_set_scale_16(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) return "the PNG file is damaged";
  *rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (*rows == nullptr) return "there is not enough memory for the picture";
  if (canvas->StoredRow(0) != nullptr) {
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = canvas->StoredRow(y);
    png_read_image(png, *rows);
  } else {
    // Turned: rows are decoded apart and placed turned, a block at a time
    // (all of them at once when interlaced: each pass comes back to them).
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const png_uint_32 block = interlaced ? height : std::min(height, kBlockRows);
    *turned = static_cast<uint8_t*>(std::malloc(size_t{width} * 4 * block));
    if (*turned == nullptr) return "there is not enough memory for the picture";
    for (png_uint_32 k = 0; k < block; ++k) (*rows)[k] = *turned + size_t{k} * width * 4;
    if (interlaced) {
      png_read_image(png, *rows);
      canvas->PutRows(0, height, *turned);
    } else {
      for (png_uint_32 y = 0; y < height; y += block) {
        const png_uint_32 count = std::min(block, height - y);
        png_read_rows(png, *rows, nullptr, count);
        canvas->PutRows(y, count, *turned);
      }
    }
  }
  png_read_end(png, nullptr);
  ToSrgb(png, info, *source, canvas);
  return nullptr;
}

const char* ReadPngWith(const uint8_t* data, size_t size, PictureCanvas* canvas, bool fast_path) {
  PngSource source = {data, size, 0, false, {}, nullptr, canvas, false, nullptr};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &OnError, &OnWarning);
  if (png == nullptr) return "there is not enough memory to read the PNG file";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "there is not enough memory to read the PNG file";
  }
  source.info = info;
  png_bytep* rows = nullptr;
  uint8_t* turned = nullptr;
  const char* failure = Decode(png, info, &source, canvas, fast_path, &rows, &turned);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  std::free(turned);
  return failure;
}

}  // namespace

const char* ReadPng(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  return ReadPngWith(data, size, canvas, true);
}

const char* ReadPngThroughLibpng(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  return ReadPngWith(data, size, canvas, false);
}

}  // namespace host
