// TIFF files through libtiff: the first page, through libtiff's RGBA
// interface (every photometric, bit depth, compression, strips and tiles),
// turned as its Orientation tag says and with an embedded ICC profile
// honoured.
#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "linux/picture/colour_profiles.h"
#include "linux/picture/picture_readers.h"
#include "linux/picture/pixel_format.h"

namespace host {
namespace {

// The file in memory, as libtiff's client I/O sees it, and the first error
// libtiff reports about it.
struct TiffSource {
  const uint8_t* data;
  size_t size;
  uint64_t at;
  bool ran_out;  // libtiff asked for bytes past the end
  char error[160];
};

tmsize_t ReadBytes(thandle_t handle, void* into, tmsize_t count) {
  TiffSource* source = static_cast<TiffSource*>(handle);
  if (count < 0) return 0;
  const uint64_t left = source->at < source->size ? source->size - source->at : 0;
  uint64_t got = static_cast<uint64_t>(count);
  if (got > left) {
    got = left;
    source->ran_out = true;
  }
  std::memcpy(into, source->data + source->at, static_cast<size_t>(got));
  source->at += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  TiffSource* source = static_cast<TiffSource*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->size;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  source->at = base + offset;
  return source->at;
}

int CloseNothing(thandle_t) {
  return 0;
}

toff_t Size(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->size;
}

// libtiff's words, with anything unprintable (from the file's own tags)
// replaced; only the first error is kept, the later ones follow from it.
int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  TiffSource* source = static_cast<TiffSource*>(user);
  if (source->error[0] != '\0') return 1;
  std::vsnprintf(source->error, sizeof source->error, format, arguments);
  for (char* c = source->error; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) == 0x7f) *c = '?';
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

const char* Damaged(const TiffSource& source, PictureCanvas* canvas) {
  if (source.ran_out) return "the TIFF file ends too early";
  if (source.error[0] == '\0') return "the TIFF file is damaged";
  return canvas->Refusal("the TIFF file is damaged (%s)", source.error);
}

// How the samples libtiff hands over are to be taken.
struct Samples {
  bool premultiplied = false;  // colour is multiplied by alpha
  bool cmyk_inks = false;      // R, G, B, A hold C, M, Y, K
};

// libtiff's RGBA interface multiplies colour by an unassociated alpha, and
// turns CMYK into RGB by the plain formula with the profile left out. Told
// that the alpha is associated, or that four inks are R, G, B and alpha,
// it hands the samples over as they are: the canvas keeps straight colour,
// and Little CMS converts the inks through the file's profile.
Samples PrepareSamples(TIFF* tiff) {
  Samples samples;
  uint16_t photometric = 0, spp = 1, bits = 1, inkset = INKSET_CMYK, extra_count = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkset);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return samples;
  uint16_t associated[1] = {EXTRASAMPLE_ASSOCALPHA};
  if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && spp == 4 &&
      extra_count == 0 && (bits == 8 || bits == 16)) {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, associated);
    samples.cmyk_inks = true;
    return samples;
  }
  if (extra_count >= 1 && extra != nullptr) {
    uint16_t kinds[16];
    if (extra[0] == EXTRASAMPLE_UNASSALPHA && extra_count <= 16) {
      std::memcpy(kinds, extra, sizeof(uint16_t) * extra_count);
      kinds[0] = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, extra_count, kinds);
    } else {
      // Associated, or unspecified (libtiff takes that as associated), or
      // so many extra samples that libtiff is left to premultiply: undone.
      samples.premultiplied = true;
    }
  }
  return samples;
}

// libtiff's pixels are 32-bit words of A, B, G, R from the high byte down:
// R, G, B, A bytes on a little-endian machine.
void WordsToBytes(uint8_t* pixels, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    uint32_t* words = reinterpret_cast<uint32_t*>(pixels);
    for (size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
  }
}

// From the samples as libtiff gave them to the canvas's straight sRGB.
void ToStraightSrgb(const Samples& samples, const uint8_t* profile, uint32_t profile_size,
                    uint8_t* rgba, size_t count) {
  WordsToBytes(rgba, count);
  if (samples.cmyk_inks) {
    CmykToRgba inks(profile, profile_size, false);
    inks.Convert(rgba, rgba, count);
    return;
  }
  if (samples.premultiplied) PremultipliedRgbaToStraight(rgba, count);
  IccToSrgb(profile, profile_size, rgba, count);
}

struct TiffWork {
  TIFFRGBAImage image;
  bool begun = false;
  uint8_t* stored = nullptr;  // the stored picture, when the canvas turns it
};

const char* Decode(TIFF* tiff, TiffSource* source, PictureCanvas* canvas, TiffWork* work) {
  uint32_t width = 0, height = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
    return Damaged(*source, canvas);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
  // libtiff turns rows and columns over itself (Orientation 2 to 4); the
  // canvas transposes (5 to 8), from the rows as they are stored.
  const bool transposed = orientation >= ORIENTATION_LEFTTOP;
  // The size the header claims, before anything is decoded.
  if (const char* failure = canvas->Allocate(width, height, transposed ? orientation : 1))
    return failure;
  const Samples samples = PrepareSamples(tiff);
  uint8_t* profile = nullptr;
  uint32_t profile_size = 0;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile)) profile_size = 0;

  char why[1024] = {};
  if (!TIFFRGBAImageOK(tiff, why))
    return canvas->Refusal("the TIFF file holds a kind of picture this host does not read (%.120s)",
                           why);
  if (!TIFFRGBAImageBegin(&work->image, tiff, 1, why))
    return source->error[0] != '\0' ? Damaged(*source, canvas)
                                    : canvas->Refusal("the TIFF file is damaged (%.120s)", why);
  work->begun = true;
  work->image.req_orientation = ORIENTATION_TOPLEFT;
  if (transposed) work->image.orientation = ORIENTATION_TOPLEFT;  // as stored
  uint8_t* into = canvas->pixels();
  const size_t count = size_t{width} * height;
  if (transposed) {
    work->stored = static_cast<uint8_t*>(std::malloc(count * 4));
    if (work->stored == nullptr) return "there is not enough memory for the picture";
    into = work->stored;
  }
  // What libtiff said of the directory's tags is no reason to refuse
  // pixels it then decodes; what it says while decoding is.
  source->error[0] = '\0';
  source->ran_out = false;
  if (!TIFFRGBAImageGet(&work->image, reinterpret_cast<uint32_t*>(into), width, height))
    return Damaged(*source, canvas);
  ToStraightSrgb(samples, profile, profile_size, into, count);
  if (transposed) canvas->PutRows(0, height, work->stored);
  return nullptr;
}

}  // namespace

const char* ReadTiff(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  TiffSource source = {data, size, 0, false, {}};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return "there is not enough memory to read the TIFF file";
  TIFFOpenOptionsSetErrorHandlerExtR(options, &OnError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &OnWarning, &source);
  // No block libtiff allocates need be larger than the largest canvas: a
  // file that claims a strip or tile past that is refused before libtiff
  // tries for the memory.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxPicturePixels * 4));
  // "m": no memory mapping, every read goes through ReadBytes.
  TIFF* tiff = TIFFClientOpenExt("TIFF", "rm", &source, &ReadBytes, &WriteNothing, &Seek,
                                 &CloseNothing, &Size, nullptr, nullptr, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) return Damaged(source, canvas);
  TiffWork work;
  const char* failure = Decode(tiff, &source, canvas, &work);
  if (work.begun) TIFFRGBAImageEnd(&work.image);
  std::free(work.stored);
  TIFFClose(tiff);
  return failure;
}

}  // namespace host
