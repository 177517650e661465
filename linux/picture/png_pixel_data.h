// The pixel data of a plain PNG file, read without libpng's row-by-row
// inflating: the IDAT chunks' zlib stream is inflated by libdeflate in one
// call and unfiltered here, which takes about half the time of reading the
// rows through zlib (most of what loading a large PNG costs).
//
// Plain means 8 bits a sample, not interlaced, grey, grey with alpha, RGB or
// RGBA, and no tRNS chunk. Every other file, and any file this reader finds
// the least bit wrong (a CRC, a chunk out of place, a zlib stream that is
// short, long or damaged, or one that zlib would refuse where libdeflate
// does not (zlib_stream_check.h), a filter type past 4), is left to libpng, which
// reads it or says what is wrong with it. So the two paths give the same
// pixels for every file this one accepts, and libpng keeps every refusal.
#ifndef LINUX_PICTURE_PNG_PIXEL_DATA_H
#define LINUX_PICTURE_PNG_PIXEL_DATA_H

#include <cstddef>
#include <cstdint>

#include "linux/picture/picture_canvas.h"

namespace host {

// Whether the pixel data of a file with this header can be read here.
bool IsPlainPng(int bit_depth, int colour_type, int interlace, bool has_trns);

// Reads the whole PNG file `data` (`size` bytes, signature included), whose
// IHDR says `width` x `height` pixels of `colour_type`, into `canvas`,
// already allocated for them (not turned), as straight RGBA. True when every
// row was read; false when the file is left to libpng (the canvas may then
// hold some rows, which libpng overwrites).
bool ReadPlainPngPixels(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                        int colour_type, PictureCanvas* canvas);

}  // namespace host

#endif
