// The picture's pixels are the bytes A, R, G, B. cairo's ARGB32 is one
// native 32-bit word with alpha in the top byte, which is that byte order
// only on a big-endian machine; elsewhere the bytes are turned into native
// words first.
#ifndef PRINTING_PIXEL_ORDER_H
#define PRINTING_PIXEL_ORDER_H

#include "platform/exec_types.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define PICTURE_BYTES_ARE_NATIVE_ARGB32 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PICTURE_BYTES_ARE_NATIVE_ARGB32 0
#else
#error "unknown byte order"
#endif

// Writes `pixels` words of native ARGB32 to `to` from the A, R, G, B bytes at
// `from`. The two must not overlap. Returns whether every alpha byte is 255,
// found in the same pass.
inline bool PictureToNativeArgb32(ULONG* to, const UBYTE* from, ULONG pixels) {
  ULONG alpha = 0xFFu;
  for (ULONG i = 0; i < pixels; ++i, from += 4) {
    alpha &= from[0];
    to[i] =
        (ULONG{from[0]} << 24) | (ULONG{from[1]} << 16) | (ULONG{from[2]} << 8) | ULONG{from[3]};
  }
  return alpha == 0xFFu;
}

// Whether every alpha byte of the A, R, G, B bytes at `from` is 255. Reads
// a run of pixels at a time, so that a picture with transparency is told
// after the first run that shows it.
inline bool PictureIsOpaque(const UBYTE* from, ULONG pixels) {
  constexpr ULONG kRun = 4096;
  while (pixels != 0) {
    const ULONG run = pixels < kRun ? pixels : kRun;
    ULONG alpha = 0xFFu;
    for (ULONG i = 0; i < run; ++i) alpha &= from[4 * i];
    if (alpha != 0xFFu) return false;
    from += 4 * run;
    pixels -= run;
  }
  return true;
}

#endif
