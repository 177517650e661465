// The libdeflate path for plain PNGs' pixel data: it reads every filter and
// colour type it takes exactly as written, and leaves every file that is the
// least bit unusual or damaged to libpng, whose answer ReadPng then gives.
#include "linux/picture/png_pixel_data.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/picture/picture_canvas.h"
#include "linux/picture/picture_readers.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string type;
  Bytes data;
};

void AppendBe32(Bytes* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Be32(&png[at]);
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

Bytes Joined(const std::vector<Chunk>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const Chunk& chunk : chunks) {
    AppendBe32(&png, uint32_t(chunk.data.size()));
    Bytes typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    AppendBe32(&png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  }
  return png;
}

// The IDAT chunks' data joined, and the chunks with it in `pieces` IDATs of
// at most `piece` bytes in their place.
Bytes ZlibStream(const std::vector<Chunk>& chunks) {
  Bytes stream;
  for (const Chunk& chunk : chunks)
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  return stream;
}

std::vector<Chunk> WithStream(const std::vector<Chunk>& chunks, const Bytes& stream, size_t piece) {
  std::vector<Chunk> out;
  bool placed = false;
  for (const Chunk& chunk : chunks) {
    if (chunk.type != "IDAT") {
      out.push_back(chunk);
      continue;
    }
    if (placed) continue;
    placed = true;
    for (size_t at = 0; at < stream.size(); at += piece)
      out.push_back({"IDAT", Bytes(stream.begin() + at,
                                   stream.begin() + std::min(stream.size(), at + piece))});
  }
  return out;
}

void Append(png_structp png, png_bytep data, size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A PNG written by libpng: `channels` samples of 8 bits a pixel, every row
// with the filter `filters` allows (libpng picks among several).
Bytes WritePng(const Bytes& samples, uint32_t width, uint32_t height, int channels, int filters,
               bool interlaced = false) {
  static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                               PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &Append, nullptr);
  png_set_IHDR(png, info, width, height, 8, kTypes[channels],
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, filters);
  // Small IDAT chunks, so that the stream is always gathered from several.
  png_set_compression_buffer_size(png, 1024);
  png_write_info(png, info);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(&samples[size_t{y} * width * channels]);
  if (interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What a reader should give: the samples as straight RGBA.
Bytes AsRgba(const Bytes& samples, int channels) {
  Bytes rgba;
  for (size_t at = 0; at < samples.size(); at += channels) {
    const uint8_t* s = &samples[at];
    const bool grey = channels <= 2;
    rgba.push_back(s[0]);
    rgba.push_back(grey ? s[0] : s[1]);
    rgba.push_back(grey ? s[0] : s[2]);
    rgba.push_back(channels == 2 ? s[1] : channels == 4 ? s[3] : 0xff);
  }
  return rgba;
}

// Smooth ramps with noise, so that every filter has work to do.
Bytes Samples(uint32_t width, uint32_t height, int channels) {
  Bytes samples(size_t{width} * height * channels);
  uint32_t noise = 12345;
  for (size_t i = 0; i < samples.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const size_t pixel = i / channels;
    samples[i] = uint8_t(pixel % width * 3 + pixel / width * 5 + i % channels * 40 + (noise >> 28));
  }
  return samples;
}

constexpr uint32_t kWidth = 37, kHeight = 23;

// Reads `png` through the libdeflate path alone: whether it took the file,
// and the pixels if so.
bool ReadHere(const Bytes& png, int colour_type, Bytes* rgba) {
  PictureCanvas canvas;
  EXPECT_EQ(canvas.Allocate(kWidth, kHeight), nullptr);
  if (!ReadPlainPngPixels(png.data(), png.size(), kWidth, kHeight, colour_type, &canvas))
    return false;
  rgba->assign(canvas.pixels(), canvas.pixels() + canvas.pixel_count() * 4);
  return true;
}

TEST(PngPixelData, ReadsEveryFilterOfEveryColourTypeAsWritten) {
  const struct {
    int filters;
    const char* name;
  } kFilters[] = {{PNG_FILTER_NONE, "none"},   {PNG_FILTER_SUB, "sub"},
                  {PNG_FILTER_UP, "up"},       {PNG_FILTER_AVG, "average"},
                  {PNG_FILTER_PAETH, "paeth"}, {PNG_ALL_FILTERS, "all, mixed"}};
  const int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                              PNG_COLOR_TYPE_RGB_ALPHA};
  for (int channels = 1; channels <= 4; ++channels) {
    const Bytes samples = Samples(kWidth, kHeight, channels);
    for (const auto& filter : kFilters) {
      SCOPED_TRACE(std::to_string(channels) + " channels, filter " + filter.name);
      const Bytes png = WritePng(samples, kWidth, kHeight, channels, filter.filters);
      ASSERT_FALSE(png.empty());
      Bytes rgba;
      ASSERT_TRUE(ReadHere(png, kColourTypes[channels], &rgba));
      EXPECT_EQ(rgba, AsRgba(samples, channels));
    }
  }
}

TEST(PngPixelData, TakesOnlyPlainFiles) {
  EXPECT_TRUE(IsPlainPng(8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, false));
  EXPECT_TRUE(IsPlainPng(8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, false));
  EXPECT_FALSE(IsPlainPng(16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, false));
  EXPECT_FALSE(IsPlainPng(4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, false));
  EXPECT_FALSE(IsPlainPng(8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, false));
  EXPECT_FALSE(IsPlainPng(8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, false));
  EXPECT_FALSE(IsPlainPng(8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, true));
}

// Files altered in one way each. `read_here`: whether the libdeflate path
// takes it; `refusal`: what ReadPng (which falls back on libpng) says of it,
// or null where it gives the written pixels.
struct Alteration {
  const char* name;
  bool read_here;
  const char* refusal;
  Bytes (*alter)(const Bytes& png);
};

Bytes Rechunked(const Bytes& png, size_t piece) {
  const std::vector<Chunk> chunks = Chunks(png);
  return Joined(WithStream(chunks, ZlibStream(chunks), piece));
}

Bytes WithInflated(const Bytes& png, Bytes (*change)(Bytes)) {
  const std::vector<Chunk> chunks = Chunks(png);
  const Bytes stream = ZlibStream(chunks);
  Bytes rows(size_t{kHeight} * (kWidth * 4 + 1) + 64);
  uLongf made = uLongf(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &made, stream.data(), uLong(stream.size())), Z_OK);
  rows.resize(made);
  rows = change(rows);
  Bytes packed(compressBound(uLong(rows.size())));
  uLongf packed_size = uLongf(packed.size());
  EXPECT_EQ(compress(packed.data(), &packed_size, rows.data(), uLong(rows.size())), Z_OK);
  packed.resize(packed_size);
  return Joined(WithStream(chunks, packed, 4096));
}

Bytes Inserted(const Bytes& png, const Chunk& extra, const std::string& before, int nth = 0) {
  std::vector<Chunk> chunks = Chunks(png);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].type == before && nth-- == 0) {
      chunks.insert(chunks.begin() + i, extra);
      break;
    }
  }
  return Joined(chunks);
}

// Streams written code by code, for what no compressor writes: each gives
// the rows of the all-zero picture (filter type 0, every sample 0) to a
// reader that takes the fault described, which zlib refuses.
class DeflateBits {
 public:
  void Put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() = uint8_t(bytes_.back() | ((value >> i) & 1u) << used_);
      used_ = (used_ + 1) & 7;
    }
  }
  // A Huffman code, its most significant bit first.
  void PutCode(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Put((code >> i) & 1u, 1);
  }
  // The fixed code of a literal/length symbol.
  void PutFixed(unsigned symbol) {
    if (symbol < 144) return PutCode(0x30 + symbol, 8);
    if (symbol < 256) return PutCode(0x190 + symbol - 144, 9);
    if (symbol < 280) return PutCode(symbol - 256, 7);
    PutCode(0xc0 + symbol - 280, 8);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  unsigned used_ = 0;
};

// The canonical codes of `lengths`.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  unsigned counts[16] = {}, next[16] = {};
  for (uint8_t length : lengths) ++counts[length];
  counts[0] = 0;
  for (unsigned length = 1, code = 0; length < 16; ++length) {
    code = (code + counts[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// A dynamic block's header (after its first three bits) declaring
// `literals` and `distances` code lengths, each sent as a code of the
// code-length code 0-14 or 17 (a run of zeros), every one 4 bits. With
// `overrun`, the last two lengths (zeros) go as a run of three.
void PutDynamicCodes(DeflateBits* out, const std::vector<uint8_t>& literals,
                     const std::vector<uint8_t>& distances, bool overrun = false) {
  out->Put(uint32_t(literals.size() - 257), 5);
  out->Put(uint32_t(distances.size() - 1), 5);
  out->Put(19 - 4, 4);
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
  for (unsigned symbol : kOrder) out->Put(symbol < 15 || symbol == 17 ? 4 : 0, 3);
  std::vector<uint8_t> lengths = literals;
  lengths.insert(lengths.end(), distances.begin(), distances.end());
  const size_t explicit_lengths = overrun ? lengths.size() - 2 : lengths.size();
  for (size_t i = 0; i < explicit_lengths; ++i) out->PutCode(lengths[i], 4);
  if (overrun) {
    out->PutCode(15, 4);  // code 17: 3 and 3 extra bits of zeros
    out->Put(0, 3);
  }
}

constexpr size_t kRowBytes = size_t{kHeight} * (kWidth * 4 + 1);

// `deflate` with a zlib header (`cmf`: method and window) and the Adler-32
// of the all-zero rows.
Bytes AsZlib(const Bytes& deflate, uint8_t cmf = 0x78) {
  Bytes stream = {cmf, 0};
  stream[1] = uint8_t(31 - (cmf * 256) % 31);
  stream.insert(stream.end(), deflate.begin(), deflate.end());
  const Bytes zeros(kRowBytes, 0);
  AppendBe32(&stream, uint32_t(adler32(1, zeros.data(), uInt(zeros.size()))));
  return stream;
}

Bytes WithZeroRows(const Bytes& png, const Bytes& deflate, uint8_t cmf = 0x78) {
  return Joined(WithStream(Chunks(png), AsZlib(deflate, cmf), 4096));
}

// The all-zero rows in a fixed-code block: a zero, then copies of it of 258
// bytes (code `long_copy`, which takes the 258 that 285 does) and the rest,
// the last of them from the distance of code `distance_code` with its
// extra bits (1 back for code 0).
Bytes FixedZeroRows(unsigned long_copy, unsigned distance_code = 0, unsigned extra = 0,
                    unsigned extra_bits = 0) {
  DeflateBits out;
  out.Put(1, 1);
  out.Put(1, 2);
  out.PutFixed(0);
  size_t left = kRowBytes - 1;
  for (bool first = true; left >= 258; left -= 258, first = false) {
    out.PutFixed(first ? 285 : long_copy);
    const bool last = left - 258 < 258;
    out.PutCode(last ? distance_code : 0, 5);
    if (last) out.Put(extra, extra_bits);
  }
  while (left-- > 0) out.PutFixed(0);
  out.PutFixed(256);
  return out.bytes();
}

// The all-zero rows in a dynamic block whose literal/length code has 0 (one
// bit), 256 and 285 (two bits each), and whose distances are `distances`;
// each copy takes the distance code `distance_bits` (`distance_length`
// bits).
Bytes DynamicZeroRows(size_t literal_codes, const std::vector<uint8_t>& distances,
                      uint32_t distance_bits, unsigned distance_length, bool overrun = false) {
  std::vector<uint8_t> literals(literal_codes, 0);
  literals[0] = 1, literals[256] = 2, literals[285] = 2;
  const std::vector<uint32_t> codes = CanonicalCodes(literals);
  DeflateBits out;
  out.Put(1, 1);
  out.Put(2, 2);
  PutDynamicCodes(&out, literals, distances, overrun);
  size_t left = kRowBytes;
  for (; left % 258 != 0; --left) out.PutCode(codes[0], 1);
  for (; left > 0; left -= 258) {
    out.PutCode(codes[285], 2);
    out.PutCode(distance_bits, distance_length);
  }
  out.PutCode(codes[256], 2);
  return out.bytes();
}

const Alteration kAlterations[] = {
    {"as written", true, nullptr, [](const Bytes& png) { return png; }},
    {"one IDAT", true, nullptr, [](const Bytes& png) { return Rechunked(png, 1u << 30); }},
    {"IDATs of one byte", true, nullptr, [](const Bytes& png) { return Rechunked(png, 1); }},
    {"a text chunk after the pixels", true, nullptr,
     [](const Bytes& png) {
       return Inserted(png, {"tEXt", {'a', 0, 'b'}}, "IEND");
     }},
    {"a wrong CRC on a chunk before the pixels", false, nullptr,
     [](const Bytes& png) {
       Bytes altered = Inserted(png, {"tEXt", {'a', 0, 'b'}}, "IDAT");
       altered[8 + 25 + 8 + 3] ^= 1;  // after the IHDR: the text chunk's CRC
       return altered;
     }},
    {"a wrong CRC on an IDAT", false, "the PNG file is damaged (IDAT: CRC error)",
     [](const Bytes& png) {
       Bytes altered = png;
       const size_t idat = 8 + 25;  // the first IDAT, after the IHDR
       altered[idat + 8 + Be32(&altered[idat])] ^= 1;
       return altered;
     }},
    {"a text chunk between IDATs", false, "the PNG file is damaged (Not enough image data)",
     [](const Bytes& png) {
       return Inserted(Rechunked(png, 100), {"tEXt", {'a', 0, 'b'}}, "IDAT", 2);
     }},
    {"an unknown critical chunk after the pixels", false, nullptr,
     [](const Bytes& png) {
       return Inserted(png, {"CRIT", {1, 2, 3}}, "IEND");
     }},
    {"a chunk after the pixels whose type is not letters", false,
     "the PNG file is damaged (t[BB][A7][8B]: invalid chunk type)",
     [](const Bytes& png) {
       return Inserted(png, {"t\xbb\xa7\x8b", {1, 2, 3}}, "IEND");
     }},
    {"no IEND", false, "the PNG file ends too early",
     [](const Bytes& png) { return Bytes(png.begin(), png.end() - 12); }},
    {"cut in the pixels", false, "the PNG file ends too early",
     [](const Bytes& png) { return Bytes(png.begin(), png.begin() + png.size() / 2); }},
    {"a row too few", false, "the PNG file is damaged (Not enough image data)",
     [](const Bytes& png) {
       return WithInflated(png, [](Bytes rows) {
         rows.erase(rows.end() - (kWidth * 4 + 1), rows.end());
         return rows;
       });
     }},
    {"bytes past the last row", false, nullptr,
     [](const Bytes& png) {
       return WithInflated(png, [](Bytes rows) {
         rows.push_back(0);
         return rows;
       });
     }},
    {"filter type 5", false, "the PNG file is damaged (bad adaptive filter value)",
     [](const Bytes& png) {
       return WithInflated(png, [](Bytes rows) {
         rows[size_t{kHeight / 2} * (kWidth * 4 + 1)] = 5;
         return rows;
       });
     }},
    // What libdeflate takes and zlib refuses (found by the fast path's
    // fuzzer against libpng alone).
    {"a fixed-code block with the length code 286", false,
     "the PNG file is damaged (IDAT: invalid literal/length code)",
     [](const Bytes& png) { return WithZeroRows(png, FixedZeroRows(286)); }},
    {"a fixed-code block with the length code 287", false,
     "the PNG file is damaged (IDAT: invalid literal/length code)",
     [](const Bytes& png) { return WithZeroRows(png, FixedZeroRows(287)); }},
    {"a dynamic block of 287 literal/length codes", false,
     "the PNG file is damaged (IDAT: too many length or distance symbols)",
     [](const Bytes& png) {
       return WithZeroRows(png, DynamicZeroRows(287, {1, 1}, 0, 1));
     }},
    {"a dynamic block of 31 distance codes", false,
     "the PNG file is damaged (IDAT: too many length or distance symbols)",
     [](const Bytes& png) {
       std::vector<uint8_t> distances(31, 0);
       distances[0] = distances[1] = 1;
       return WithZeroRows(png, DynamicZeroRows(286, distances, 0, 1));
     }},
    {"a run of code lengths past the last code", false,
     "the PNG file is damaged (IDAT: invalid bit length repeat)",
     [](const Bytes& png) {
       return WithZeroRows(png, DynamicZeroRows(286, {1, 1, 0, 0}, 0, 1, true));
     }},
    {"the unused code of a distance code of one symbol", false,
     "the PNG file is damaged (IDAT: invalid distance code)",
     [](const Bytes& png) { return WithZeroRows(png, DynamicZeroRows(286, {1}, 1, 1)); }},
    {"a distance in a block of no distance codes", false,
     "the PNG file is damaged (IDAT: invalid distance code)",
     [](const Bytes& png) { return WithZeroRows(png, DynamicZeroRows(286, {0}, 0, 1)); }},
    {"a distance past a window of 256 bytes", false,
     "the PNG file is damaged (IDAT: invalid distance too far back)",
     [](const Bytes& png) {
       // Distance code 19: 769 and 8 extra bits, 1000 in all.
       return WithZeroRows(png, FixedZeroRows(285, 19, 1000 - 769, 8), 0x08);
     }},
    {"data after the zlib stream", false, nullptr,
     [](const Bytes& png) {
       std::vector<Chunk> chunks = Chunks(png);
       Bytes stream = ZlibStream(chunks);
       stream.push_back(0);
       return Joined(WithStream(chunks, stream, 4096));
     }},
};

TEST(PngPixelData, LeavesAnythingUnusualOrDamagedToLibpng) {
  const Bytes samples = Samples(kWidth, kHeight, 4);
  const Bytes written = WritePng(samples, kWidth, kHeight, 4, PNG_ALL_FILTERS);
  const Bytes expected = AsRgba(samples, 4);
  for (const Alteration& alteration : kAlterations) {
    SCOPED_TRACE(alteration.name);
    const Bytes png = alteration.alter(written);
    Bytes rgba;
    const bool read_here = ReadHere(png, PNG_COLOR_TYPE_RGB_ALPHA, &rgba);
    EXPECT_EQ(read_here, alteration.read_here);
    if (read_here) {
      EXPECT_EQ(rgba, expected);
    }

    PictureCanvas canvas;
    const char* failure = ReadPng(png.data(), png.size(), &canvas);
    if (alteration.refusal == nullptr) {
      ASSERT_EQ(failure, nullptr) << failure;
      EXPECT_EQ(Bytes(canvas.pixels(), canvas.pixels() + canvas.pixel_count() * 4), expected);
    } else {
      ASSERT_NE(failure, nullptr);
      EXPECT_STREQ(failure, alteration.refusal);
    }
  }
}

// The written streams are sound but for their one fault: without it, both
// readers take them.
TEST(PngPixelData, StreamsWrittenCodeByCodeAreReadWhereTheyAreSound) {
  const Bytes png = WritePng(Samples(kWidth, kHeight, 4), kWidth, kHeight, 4, PNG_ALL_FILTERS);
  const Bytes zeros(size_t{kWidth} * kHeight * 4, 0);
  const Bytes sound[] = {WithZeroRows(png, FixedZeroRows(285)),
                         WithZeroRows(png, DynamicZeroRows(286, {1, 1}, 0, 1)),
                         WithZeroRows(png, DynamicZeroRows(286, {1}, 0, 1)),
                         WithZeroRows(png, DynamicZeroRows(286, {1, 1, 0, 0}, 0, 1)),
                         WithZeroRows(png, FixedZeroRows(285, 19, 1000 - 769, 8))};
  for (const Bytes& file : sound) {
    Bytes rgba;
    EXPECT_TRUE(ReadHere(file, PNG_COLOR_TYPE_RGB_ALPHA, &rgba));
    EXPECT_EQ(rgba, zeros);
    PictureCanvas canvas;
    ASSERT_EQ(ReadPng(file.data(), file.size(), &canvas), nullptr);
    EXPECT_EQ(Bytes(canvas.pixels(), canvas.pixels() + canvas.pixel_count() * 4), zeros);
  }
}

// Streams from 256 KiB are checked beside the inflating: a sound one is
// read as libpng reads it, one with a length code that zlib refuses is
// refused as libpng refuses it.
TEST(PngPixelData, ALargeStreamIsCheckedAsASmallOne) {
  constexpr uint32_t kSide = 400;
  const Bytes samples = Samples(kSide, kSide, 4);
  const Bytes sound = WritePng(samples, kSide, kSide, 4, PNG_ALL_FILTERS);
  ASSERT_GT(ZlibStream(Chunks(sound)).size(), size_t{256} << 10);
  PictureCanvas fast, alone;
  ASSERT_EQ(ReadPng(sound.data(), sound.size(), &fast), nullptr);
  ASSERT_EQ(ReadPngThroughLibpng(sound.data(), sound.size(), &alone), nullptr);
  EXPECT_EQ(Bytes(fast.pixels(), fast.pixels() + fast.pixel_count() * 4), AsRgba(samples, 4));
  EXPECT_EQ(Bytes(alone.pixels(), alone.pixels() + alone.pixel_count() * 4), AsRgba(samples, 4));

  // The all-zero rows as literals of a fixed-code block, their last 258
  // bytes a copy of code 286.
  const size_t rows = size_t{kSide} * (kSide * 4 + 1);
  DeflateBits out;
  out.Put(1, 1);
  out.Put(1, 2);
  for (size_t i = 0; i < rows - 258; ++i) out.PutFixed(0);
  out.PutFixed(286);
  out.PutCode(0, 5);
  out.PutFixed(256);
  Bytes stream = {0x78, 0x01};
  stream.insert(stream.end(), out.bytes().begin(), out.bytes().end());
  const Bytes zeros(rows, 0);
  AppendBe32(&stream, uint32_t(adler32(1, zeros.data(), uInt(zeros.size()))));
  ASSERT_GT(stream.size(), size_t{256} << 10);
  const Bytes faulty = Joined(WithStream(Chunks(sound), stream, 1u << 16));
  PictureCanvas refused;
  EXPECT_STREQ(ReadPng(faulty.data(), faulty.size(), &refused),
               "the PNG file is damaged (IDAT: invalid literal/length code)");
}

TEST(PngPixelData, AnInterlacedFileIsReadByLibpngAlike) {
  const Bytes samples = Samples(kWidth, kHeight, 3);
  const Bytes png = WritePng(samples, kWidth, kHeight, 3, PNG_ALL_FILTERS, true);
  PictureCanvas canvas;
  ASSERT_EQ(ReadPng(png.data(), png.size(), &canvas), nullptr);
  EXPECT_EQ(Bytes(canvas.pixels(), canvas.pixels() + canvas.pixel_count() * 4), AsRgba(samples, 3));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A header promising 2^30 x 2 pixels, interlaced, and no pixels: refused as
// too large before libpng sizes its row buffers (several GB for this one).
TEST(PngPixelData, ATooLargePictureIsRefusedBeforeLibpngSizesItsRows) {
  Bytes header;
  AppendBe32(&header, 1u << 30);
  AppendBe32(&header, 2);
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, PNG_INTERLACE_ADAM7});
  const Bytes png = Joined({{"IHDR", header}, {"IDAT", {}}, {"IEND", {}}});
  PictureCanvas canvas;
  EXPECT_STREQ(ReadPng(png.data(), png.size(), &canvas),
               "the picture is too large to load (more than 268435456 pixels: the file says "
               "1073741824x2)");
}

}  // namespace
}  // namespace host
