// libFuzzer target: the fast path of plain PNGs' pixel data (libdeflate and
// the host's unfiltering) against libpng alone. Every input, its chunks'
// CRCs and its pixel data's Adler-32 put right first so that mutations
// reach the pixel data, must give the same picture through both, or the
// same refusal. A difference aborts,
// which libFuzzer reports as a crash with the input that did it.
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linux/picture/picture_canvas.h"
#include "linux/picture/picture_readers.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Where a file's one IDAT chunk is a zlib stream that inflates, puts its
// Adler-32 right (and drops what follows the stream), so that mutations of
// the compressed data reach the end of the stream and its judgement there.
void PutAdlerRight(std::vector<uint8_t>* png) {
  size_t idat = 0, idats = 0;
  for (size_t at = 8; png->size() >= 12 && at <= png->size() - 12;) {
    const uint32_t length = Be32(png->data() + at);
    if (length > png->size() - at - 12) break;
    if (std::memcmp(png->data() + at + 4, "IDAT", 4) == 0) idat = at, ++idats;
    at += size_t{length} + 12;
  }
  if (idats != 1) return;
  const uint32_t length = Be32(png->data() + idat);
  if (length < 6) return;
  const uint8_t* stream = png->data() + idat + 8;
  // Room for the largest picture the fuzzer reads (the limit below).
  static std::vector<uint8_t> out(size_t{1} << 23);
  static libdeflate_decompressor* const inflater = libdeflate_alloc_decompressor();
  size_t used = 0, made = 0;
  const bool inflates =
      inflater != nullptr &&
      libdeflate_deflate_decompress_ex(inflater, stream + 2, length - 2, out.data(), out.size(),
                                       &used, &made) == LIBDEFLATE_SUCCESS &&
      used + 2 + 4 <= length;
  if (!inflates) return;
  const uint32_t adler = libdeflate_adler32(1, out.data(), made);
  const size_t end = idat + 8 + 2 + used;
  uint8_t* put = png->data() + end;
  put[0] = uint8_t(adler >> 24), put[1] = uint8_t(adler >> 16), put[2] = uint8_t(adler >> 8);
  put[3] = uint8_t(adler);
  // The chunk ends with the stream: its length, then the CRC's room.
  const uint32_t kept = uint32_t(2 + used + 4);
  uint8_t* size_at = png->data() + idat;
  size_at[0] = uint8_t(kept >> 24), size_at[1] = uint8_t(kept >> 16),
  size_at[2] = uint8_t(kept >> 8);
  size_at[3] = uint8_t(kept);
  png->erase(png->begin() + ptrdiff_t(end + 4), png->begin() + ptrdiff_t(idat + 8 + length));
}

// Rewrites the CRC of every whole chunk after the signature.
void PutCrcsRight(std::vector<uint8_t>* png) {
  for (size_t at = 8; png->size() >= 12 && at <= png->size() - 12;) {
    const uint32_t length = Be32(png->data() + at);
    if (length > png->size() - at - 12) break;
    const uint32_t crc = libdeflate_crc32(0, png->data() + at + 4, size_t{length} + 4);
    uint8_t* put = png->data() + at + 8 + length;
    put[0] = uint8_t(crc >> 24), put[1] = uint8_t(crc >> 16), put[2] = uint8_t(crc >> 8);
    put[3] = uint8_t(crc);
    at += size_t{length} + 12;
  }
}

[[noreturn]] void Differ(const char* what, const char* fast, const char* libpng) {
  std::fprintf(stderr, "png_fast_path_fuzzer: %s\n  fast path: %s\n  libpng: %s\n", what,
               fast != nullptr ? fast : "(read)", libpng != nullptr ? libpng : "(read)");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Pictures a fuzzer can read many of a second (whose inflated rows fit
  // the room above).
  setenv("KESTOVAR_PICTURE_MAX_PIXELS", "1000000", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> png(kSignature, kSignature + 8);
  // Inputs that start with the signature are taken whole, others after it.
  const bool signed_input = size >= 8 && std::memcmp(data, kSignature, 8) == 0;
  png.insert(png.end(), data + (signed_input ? 8 : 0), data + size);
  PutAdlerRight(&png);
  PutCrcsRight(&png);

  host::PictureCanvas fast, alone;
  const char* fast_failure = host::ReadPng(png.data(), png.size(), &fast);
  const char* libpng_failure = host::ReadPngThroughLibpng(png.data(), png.size(), &alone);
  if ((fast_failure == nullptr) != (libpng_failure == nullptr))
    Differ("one reads the file, the other refuses it", fast_failure, libpng_failure);
  if (fast_failure != nullptr) {
    if (std::strcmp(fast_failure, libpng_failure) != 0)
      Differ("the refusals differ", fast_failure, libpng_failure);
    return 0;
  }
  if (fast.width() != alone.width() || fast.height() != alone.height() ||
      std::memcmp(fast.pixels(), alone.pixels(), fast.pixel_count() * 4) != 0)
    Differ("the pictures differ", nullptr, nullptr);
  return 0;
}
