// The pictures the benchmark prints: photo-like (smooth ramps with +-8 noise
// a channel), opaque or with a smooth alpha, made the same way every run.
#ifndef BENCH_TEST_PICTURE_H
#define BENCH_TEST_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class PictureKind { kOpaque, kAlpha };

const char* PictureKindName(PictureKind kind);  // "opaque" or "alpha"
bool ParsePictureKind(const std::string& name, PictureKind* kind);

// Writes width*height pixels of A, R, G, B bytes (premultiplied, rows top
// down) to `out`, which holds width*height*4 bytes.
void DrawTestPicture(PictureKind kind, int width, int height, unsigned char* out);

}  // namespace bench

#endif
