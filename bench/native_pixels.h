// A, R, G, B bytes to cairo's ARGB32 (native 32-bit words, alpha on top),
// as any program handing such pixels to cairo on this machine must do.
#ifndef BENCH_NATIVE_PIXELS_H
#define BENCH_NATIVE_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

inline void ArgbBytesToNative(const unsigned char* from, size_t pixels, uint32_t* to) {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t word;
    std::memcpy(&word, from + i * 4u, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    to[i] = word;
  }
}

}  // namespace bench

#endif
