// The parts of zlib's judgement of a zlib stream that libdeflate does not
// make. libdeflate takes some streams that zlib (and so libpng) refuses: a
// fixed-code block that uses the literal/length codes 286 and 287 or the
// distance codes 30 and 31, a dynamic block that declares more than 286
// literal/length or 30 distance codes or whose run of code lengths runs
// past the last code, the unused half of a code of one symbol, a distance
// from a block with no distance codes, and distances past a window smaller
// than 32 KiB. This walks the stream's codes without
// writing what they stand for, to tell those apart.
#ifndef LINUX_PICTURE_ZLIB_STREAM_CHECK_H
#define LINUX_PICTURE_ZLIB_STREAM_CHECK_H

#include <cstddef>
#include <cstdint>

namespace host {

// True when zlib, inflating `stream` (`size` bytes: header, deflate blocks,
// Adler-32) into `inflated` bytes as libpng drives it, takes every code that
// libdeflate takes; false when zlib would refuse the stream where libdeflate
// does not, and for what this cannot judge cheaply (an incomplete code other
// than one of a single symbol, which zlib refuses anyway). What libdeflate
// checks itself (the header's fields, the Adler-32, distances before the
// start, the stream's end, the number of bytes) is not checked again: the
// answer is meant for a stream libdeflate has inflated.
bool ZlibTakesStream(const uint8_t* stream, size_t size, uint64_t inflated);

}  // namespace host

#endif
