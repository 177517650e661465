// libFuzzer target: the PNG reader (libpng, with libdeflate for plain
// files' pixel data). Its mutator keeps mutated files well formed enough to
// get past libpng's first checks: every chunk's CRC is made right again,
// and half the time the mutation is made to the inflated pixel data, which
// is deflated again into one IDAT, so that the filters, the rows and the
// fast path see changed pixels rather than a broken zlib stream.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Inflated pixel data past this is not mutated whole: the mutation would
// be slow and the file too large for libFuzzer's length limit anyway.
constexpr size_t kMostInflated = size_t{1} << 20;

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (24 - 8 * i));
}

// One chunk of a file: where its length field starts and its data's length.
struct Chunk {
  size_t at;
  uint32_t length;
  bool Is(const uint8_t* file, const char* type) const {
    return std::memcmp(file + at + 4, type, 4) == 0;
  }
};

// The whole chunks of `file`, in order; a part cut short is left out.
std::vector<Chunk> Chunks(const uint8_t* file, size_t size) {
  std::vector<Chunk> chunks;
  if (size < 8 || std::memcmp(file, kSignature, 8) != 0) return chunks;
  for (size_t at = 8; size - at >= 12;) {
    const uint32_t length = Be32(file + at);
    if (length > size - at - 12) break;
    chunks.push_back({at, length});
    at += size_t{12} + length;
  }
  return chunks;
}

void FixCrcs(uint8_t* file, size_t size) {
  for (const Chunk& c : Chunks(file, size))
    PutBe32(file + c.at + 8 + c.length, uint32_t(crc32(0, file + c.at + 4, uInt(c.length + 4))));
}

bool Inflate(const Bytes& in, Bytes* out) {
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  int status = Z_OK;
  uint8_t buffer[16384];
  while (status == Z_OK && out->size() <= kMostInflated) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END && out->size() <= kMostInflated;
}

Bytes Deflate(const Bytes& in, int level) {
  uLongf length = compressBound(uLong(in.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, in.data(), uLong(in.size()), level) != Z_OK) return {};
  out.resize(length);
  return out;
}

// The file with its IDATs' inflated data mutated and deflated again into
// one IDAT where the first stood; empty when that cannot be done.
Bytes MutatePixelData(const uint8_t* file, size_t size, size_t max_size, unsigned seed) {
  const std::vector<Chunk> chunks = Chunks(file, size);
  Bytes joined;
  for (const Chunk& c : chunks)
    if (c.Is(file, "IDAT"))
      joined.insert(joined.end(), file + c.at + 8, file + c.at + 8 + c.length);
  Bytes pixels;
  if (joined.empty() || !Inflate(joined, &pixels)) return {};
  const size_t room = std::min(kMostInflated, pixels.size() + pixels.size() / 8 + 64);
  const size_t length = pixels.size();
  pixels.resize(room);
  pixels.resize(LLVMFuzzerMutate(pixels.data(), length, room));
  const Bytes idat = Deflate(pixels, int(seed % 10));
  if (idat.empty()) return {};

  Bytes out(file, file + 8);
  bool placed = false;
  for (const Chunk& c : chunks) {
    if (!c.Is(file, "IDAT")) {
      out.insert(out.end(), file + c.at, file + c.at + 12 + c.length);
    } else if (!placed) {
      placed = true;
      uint8_t head[8];
      PutBe32(head, uint32_t(idat.size()));
      std::memcpy(head + 4, "IDAT", 4);
      out.insert(out.end(), head, head + 8);
      out.insert(out.end(), idat.begin(), idat.end());
      out.insert(out.end(), 4, 0);  // the CRC, made below
    }
  }
  if (out.size() > max_size) return {};
  return out;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 2 == 0) {
    const Bytes changed = MutatePixelData(data, size, max_size, unsigned(random()));
    if (!changed.empty()) {
      std::memcpy(data, changed.data(), changed.size());
      FixCrcs(data, changed.size());
      return changed.size();
    }
  }
  size = LLVMFuzzerMutate(data, size, max_size);
  // Now and then a wrong CRC is left for libpng to find.
  if (random() % 16 != 0) FixCrcs(data, size);
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadPng, data, size);
  return 0;
}
