// A, R, G, B bytes to cairo's ARGB32 (native 32-bit words, alpha on top),
// as any program handing such pixels to cairo on this machine must do.
// Returns whether every alpha byte is 255, found in the same pass.
#ifndef BENCH_NATIVE_PIXELS_H
#define BENCH_NATIVE_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

inline bool ArgbBytesToNative(const unsigned char* from, size_t pixels, uint32_t* to) {
  unsigned alpha = 0xFFu;
  for (size_t i = 0; i < pixels; ++i) {
    alpha &= from[i * 4u];
    uint32_t word;
    std::memcpy(&word, from + i * 4u, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    to[i] = word;
  }
  return alpha == 0xFFu;
}

}  // namespace bench

#endif
