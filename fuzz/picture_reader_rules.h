// What every picture reader owes its caller, whatever the file: a refusal
// is one short line of printable text, and a picture has pixels, within the
// limit, in room that holds them. A broken rule aborts, which libFuzzer
// reports as a crash with the input that did it.
#ifndef FUZZ_PICTURE_READER_RULES_H
#define FUZZ_PICTURE_READER_RULES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/picture/picture_canvas.h"

namespace fuzz {

using PictureReader = const char* (*)(const uint8_t* data, size_t size,
                                      host::PictureCanvas* canvas);

[[noreturn]] inline void Broken(const char* rule, const char* detail) {
  std::fprintf(stderr, "picture reader: broken rule: %s\n  %s\n", rule, detail);
  std::abort();
}

// Reads `data` with `read` and holds the result to the rules. The refusal,
// or null for a picture, for a reader's rules of its own.
inline const char* ReadUnderRules(PictureReader read, const uint8_t* data, size_t size) {
  host::PictureCanvas canvas;
  if (const char* refusal = read(data, size, &canvas)) {
    const size_t length = std::strlen(refusal);
    if (length == 0 || length > 200) Broken("a refusal is one short sentence", refusal);
    for (size_t i = 0; i < length; ++i)
      if (refusal[i] < 0x20 || refusal[i] > 0x7e)
        Broken("a refusal is printable text, nothing raw from the file", refusal);
    return refusal;
  }
  char sides[64];
  std::snprintf(sides, sizeof sides, "%u x %u", canvas.width(), canvas.height());
  if (canvas.width() == 0 || canvas.height() == 0 || canvas.pixels() == nullptr)
    Broken("a picture has pixels", sides);
  if (uint64_t{canvas.width()} * canvas.height() > host::kMaxPicturePixels)
    Broken("a picture is within the pixel limit", sides);
  // Its first and last bytes are read, so that a canvas smaller than its
  // sides is seen by AddressSanitizer.
  const volatile uint8_t* pixels = canvas.pixels();
  (void)pixels[0];
  (void)pixels[canvas.pixel_count() * 4 - 1];
  return nullptr;
}

}  // namespace fuzz

#endif
