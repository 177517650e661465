// deflate_cost: what the deflate of a print costs with each compressor at
// hand, on the streams cairo's PDF surface compresses for the benchmark's
// pictures: the colour, unpremultiplied, 3 bytes a pixel, and for a picture
// with transparency its soft mask, 1 byte a pixel. zlib is fed as cairo
// feeds it (16 KiB at a time, its default level); ISA-L the same way through
// a stream; libdeflate takes the whole buffer, as it must.
//   deflate_cost [MEGAPIXELS] [RUNS]     (default 12 and 5)
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/stopwatch.h"
#include "bench/test_picture.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kPiece = 16384;  // cairo's deflate stream buffer

// Returns the compressed size only; each filled output buffer is counted and then overwritten.
size_t Zlib(const Bytes& in, int level) {
  z_stream s{};
  if (deflateInit(&s, level) != Z_OK) std::abort();
  Bytes out(kPiece);
  size_t total = 0;
  // The <= gives an empty input one pass, so that the stream is still finished; the min calls keep
  // the offset within the buffer. An input of 40000 bytes goes in as 16384, 16384 and 7232.
  for (size_t at = 0; at <= in.size(); at += kPiece) {
    const size_t n = std::min(kPiece, in.size() - std::min(at, in.size()));
    const bool last = at + kPiece >= in.size();
    s.next_in = const_cast<unsigned char*>(in.data() + std::min(at, in.size()));
    s.avail_in = unsigned(n);
    int result;
    // One piece may fill the output buffer several times. After the last piece all input can be
    // taken while output is still pending, so the loop goes on until zlib reports the end of the
    // stream.
    do {
      s.next_out = out.data();
      s.avail_out = unsigned(out.size());
      result = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
      total += out.size() - s.avail_out;
    } while (s.avail_in > 0 || (last && result != Z_STREAM_END));
    if (last) break;
  }
  deflateEnd(&s);
  return total;
}

size_t Libdeflate(const Bytes& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  // The bound is the worst case for this size, so the single call can't run out of room.
  Bytes out(libdeflate_zlib_compress_bound(c, in.size()));
  const size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return n;
}

size_t Isal(const Bytes& in, int level) {
  isal_zstream s;
  isal_deflate_init(&s);
  // ISA-L works in memory supplied by the caller, and its size depends on the level. Any level but
  // 1 gets the buffer for level 3. It must live as long as the stream.
  Bytes level_buffer(level == 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL3_DEFAULT);
  s.level = uint32_t(level);
  s.level_buf = level_buffer.data();
  s.level_buf_size = uint32_t(level_buffer.size());
  // Asks for the zlib header and checksum, so the byte counts compare with the other two
  // libraries. The fields are set after isal_deflate_init, which would overwrite them.
  s.gzip_flag = IGZIP_ZLIB;
  Bytes out(kPiece);
  size_t total = 0;
  for (size_t at = 0; at < in.size(); at += kPiece) {
    const size_t n = std::min(kPiece, in.size() - at);
    s.next_in = const_cast<uint8_t*>(in.data() + at);
    s.avail_in = uint32_t(n);
    // Has to be set together with the last piece, or the loop below would stop without closing the
    // stream.
    s.end_of_stream = at + n == in.size();
    do {
      s.next_out = out.data();
      s.avail_out = uint32_t(out.size());
      if (isal_deflate(&s) != COMP_OK) std::abort();
      total += out.size() - s.avail_out;
    } while (s.avail_in > 0 || (s.end_of_stream && s.internal_state.state != ZSTATE_END));
  }
  return total;
}

struct Compressor {
  const char* name;
  size_t (*compress)(const Bytes&, int);
  int level;
};

// The first entry is the baseline that main divides by, so zlib at its default level must stay on
// top.
const Compressor kCompressors[] = {
    {"zlib 6 (cairo's)", Zlib, Z_DEFAULT_COMPRESSION},
    {"zlib 1", Zlib, 1},
    {"libdeflate 6", Libdeflate, 6},
    {"libdeflate 1", Libdeflate, 1},
    {"ISA-L 1", Isal, 1},
    {"ISA-L 3", Isal, 3},
};

}  // namespace

int main(int argc, char** argv) {
  const double megapixels = argc > 1 ? std::atof(argv[1]) : 12.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // The sides are 4 and 3 steps, so the area is 12 steps squared: 12 megapixels gives a step of
  // 1000 and 4000x3000 pixels.
  const int step = int(std::lround(std::sqrt(megapixels * 1e6 / 12.0)));
  const int width = 4 * step;
  const int height = 3 * step;
  const size_t pixels = size_t(width) * size_t(height);
  std::printf("%dx%d pixels, median of %d runs\n", width, height, runs);
  for (bench::PictureKind kind : {bench::PictureKind::kOpaque, bench::PictureKind::kAlpha}) {
    Bytes argb(pixels * 4);
    bench::DrawTestPicture(kind, width, height, argb.data());
    Bytes colour(pixels * 3);
    Bytes mask(pixels);
    for (size_t i = 0; i < pixels; ++i) {
      const unsigned alpha = argb[4 * i];
      mask[i] = static_cast<unsigned char>(alpha);
      for (int c = 0; c < 3; ++c) {
        const unsigned v = argb[4 * i + 1 + size_t(c)];
        // Undoes the premultiplication, with alpha / 2 added to round to nearest: 64 at alpha 128
        // gives (16320 + 64) / 128 = 128. Alpha 0 gives 0 and avoids dividing by zero.
        colour[3 * i + size_t(c)] =
            static_cast<unsigned char>(alpha ? (v * 255 + alpha / 2) / alpha : 0);
      }
    }
    std::vector<const Bytes*> streams = {&colour};
    // The mask is filled for both kinds but compressed only for the one with transparency.
    if (kind == bench::PictureKind::kAlpha) streams.push_back(&mask);
    double zlib_seconds = 0;
    size_t zlib_bytes = 0;
    for (const Compressor& compressor : kCompressors) {
      std::vector<double> times;
      size_t bytes = 0;
      for (int run = 0; run < runs; ++run) {
        const double start = bench::NowSeconds();
        // Restarted in each run, so it ends as the size from one run and not the sum over all of
        // them.
        bytes = 0;
        for (const Bytes* stream : streams) bytes += compressor.compress(*stream, compressor.level);
        times.push_back(bench::NowSeconds() - start);
      }
      std::sort(times.begin(), times.end());
      // For an even number of runs this is the upper of the two middle times: the third of four.
      const double median = times[times.size() / 2];
      // Holds only for the first compressor of each picture, because both baselines are declared
      // inside the loop over kinds.
      if (zlib_seconds == 0) {
        zlib_seconds = median;
        zlib_bytes = bytes;
      }
      std::printf(
          "%-6s %-17s %7.3f s (%.3f-%.3f)  %5.3f of zlib's time  %10zu bytes, %5.3f of zlib's\n",
          bench::PictureKindName(kind), compressor.name, median, times.front(), times.back(),
          median / zlib_seconds, bytes, double(bytes) / double(zlib_bytes));
    }
  }
  return 0;
}
