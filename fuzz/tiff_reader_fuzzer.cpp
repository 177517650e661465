// libFuzzer target: the TIFF reader over any bytes. Whatever the input, it
// must give either a picture of the size it reports, every pixel of which can
// be read, or one printable line saying why not; the sanitizers report any
// other fault (a read or write out of bounds, a leak, undefined behaviour).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/picture/picture_canvas.h"
#include "linux/picture/picture_readers.h"

namespace {

void Require(bool holds, const char* rule, const char* detail) {
  if (holds) return;
  std::fprintf(stderr, "tiff_reader_fuzzer: broken rule: %s (%s)\n", rule, detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::PictureCanvas canvas;
  const char* failure = host::ReadTiff(data, size, &canvas);
  if (failure != nullptr) {
    const size_t length = std::strlen(failure);
    Require(length > 0 && length < 256, "a refusal is one short sentence", failure);
    for (size_t i = 0; i < length; ++i)
      Require(static_cast<unsigned char>(failure[i]) >= 0x20 && failure[i] != 0x7f,
              "a refusal is printable", failure);
    return 0;
  }
  Require(canvas.pixels() != nullptr && canvas.width() > 0 && canvas.height() > 0,
          "a picture has pixels", "no pixels");
  Require(canvas.pixel_count() <= host::kMaxPicturePixels, "a picture is within the limit",
          "too many pixels");
  // Every byte is read, so that the sanitizers see a picture smaller than
  // its reported size.
  unsigned sum = 0;
  const uint8_t* pixels = canvas.pixels();
  for (size_t i = 0; i < canvas.pixel_count() * 4; ++i) sum += pixels[i];
  volatile unsigned kept = sum;
  (void)kept;
  return 0;
}
