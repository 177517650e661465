// Windows BMP files, read here: every header size (12 to 124 bytes), 1 to
// 32 bits a pixel, colour tables, bit masks and RLE. The library formats
// (libpng, libjpeg) have no BMP counterpart worth a dependency.
#include <cstring>

#include "linux/picture/picture_readers.h"

namespace host {
namespace {

constexpr char kEnds[] = "the BMP file ends before its picture does";

// Little-endian, put together byte by byte, so neither the alignment of `p` nor the host's byte
// order matters: 34 12 gives 0x1234. The caller checks the bounds.
uint32_t U16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t U32(const uint8_t* p) {
  return U16(p) | U16(p + 2) << 16;
}

// One channel's bit mask: where it starts, how many bits, and the scale to
// 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Fewer than 8 bits are scaled with rounding, so that full stays full: of 5 bits, 31 gives 255
  // and 16 gives (16 * 255 + 15) / 31 = 132. Wider channels keep their top 8 bits.
  uint8_t Of(uint32_t pixel) const {
    // Without a mask `bits` is 0, and `top`, the divisor below, would be 0 too.
    if (mask == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    const uint32_t top = (uint32_t{1} << bits) - 1;
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
  }
};

// 0x03e0 gives shift 5 and 5 bits. A zero mask has to leave before the first loop, which stops
// only at a set bit.
Channel ChannelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1) == 0) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1) != 0) ++c.bits;
  return c;
}

struct Bitmap {
  const uint8_t* data;
  size_t size;
  uint32_t width, height;
  bool top_down;
  unsigned bits;
  uint32_t compression;
  const uint8_t* palette;  // entries of `entry` bytes: blue, green, red
  // ReadBmp cuts this to the entries the file really has room for; PutIndex relies on it to stay
  // inside the table.
  uint32_t colours;
  unsigned entry;
  Channel red, green, blue, alpha;
  bool has_alpha;
  size_t pixels_at;
};

// File rows run from the bottom up unless `top_down`: with height 10, file row 0 lands in canvas
// row 9. `x` and `file_row` must lie inside the picture.
uint8_t* Pixel(PictureCanvas* canvas, const Bitmap& b, uint32_t x, uint32_t file_row) {
  const uint32_t y = b.top_down ? file_row : b.height - 1 - file_row;
  return canvas->pixels() + (size_t{y} * b.width + x) * 4;
}

bool PutIndex(uint8_t* p, const Bitmap& b, uint32_t index) {
  // An index past the table is black, as Windows draws it.
  if (index >= b.colours) {
    p[0] = p[1] = p[2] = 0, p[3] = 255;
    return true;
  }
  const uint8_t* c = b.palette + size_t{index} * b.entry;
  p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255;
  return true;
}

const char* ReadRows(const Bitmap& b, PictureCanvas* canvas) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
  // bytes.
  const size_t row_bytes = ((size_t{b.width} * b.bits + 31) / 32) * 4;
  // Dividing the bytes left, rather than multiplying row_bytes by the height, keeps a huge height
  // from overflowing the test.
  if (b.pixels_at > b.size || (b.size - b.pixels_at) / row_bytes < b.height) return kEnds;
  for (uint32_t row = 0; row < b.height; ++row) {
    const uint8_t* in = b.data + b.pixels_at + row * row_bytes;
    uint8_t* out = Pixel(canvas, b, 0, row);
    for (uint32_t x = 0; x < b.width; ++x, out += 4) {
      if (b.bits <= 8) {
        const size_t bit = size_t{x} * b.bits;
        // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 1 has bit = 4, so
        // the shift is 0 and the low half of the byte is taken.
        const unsigned index = (in[bit / 8] >> (8 - b.bits - bit % 8)) & ((1u << b.bits) - 1);
        PutIndex(out, b, index);
        continue;
      }
      uint32_t pixel;
      if (b.bits == 16) {
        pixel = U16(in + x * 2);
      } else if (b.bits == 24) {
        const uint8_t* p = in + x * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
        continue;
      } else {
        pixel = U32(in + x * 4);
      }
      out[0] = b.red.Of(pixel);
      out[1] = b.green.Of(pixel);
      out[2] = b.blue.Of(pixel);
      out[3] = b.has_alpha ? b.alpha.Of(pixel) : 255;
    }
  }
  return nullptr;
}

// RLE8 and RLE4: runs and literal spans of colour indices; pixels the
// stream skips stay transparent.
const char* ReadRle(const Bitmap& b, PictureCanvas* canvas) {
  const bool four = b.compression == 2;
  size_t at = b.pixels_at;
  uint32_t x = 0, row = 0;
  const auto put = [&](uint32_t index) {
    // Pixels outside the picture are dropped but still advance `x`, so a run too long for its row
    // is cut at the right edge instead of wrapping into the next.
    if (x < b.width && row < b.height) PutIndex(Pixel(canvas, b, x, row), b, index);
    ++x;
  };
  for (;;) {
    if (at + 2 > b.size) return kEnds;
    const unsigned count = b.data[at], value = b.data[at + 1];
    at += 2;
    if (count > 0) {
      // RLE4 alternates the two halves of `value`: count 3 with 0x12 gives 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0, ++row;
    } else if (value == 1) {  // end of picture
      return nullptr;
    } else if (value == 2) {  // move right and down
      if (at + 2 > b.size) return kEnds;
      x += b.data[at], row += b.data[at + 1];
      at += 2;
    } else {  // `value` indices as they are, padded to 16 bits
      // Five RLE4 indices take 3 bytes, and `at` then moves on by 4. Only the indices themselves
      // must be present here; a missing padding byte shows up at the next read.
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > b.size) return kEnds;
      for (unsigned i = 0; i < value; ++i)
        put(four ? (i % 2 ? b.data[at + i / 2] & 15 : b.data[at + i / 2] >> 4) : b.data[at + i]);
      at += (bytes + 1) & ~size_t{1};
    }
    // Reaching the last row's end is enough: a stream without an end-of-picture code still
    // succeeds.
    if (row >= b.height) return nullptr;
  }
}

}  // namespace

// Returns null on success, else the message. Fields are checked in the order later steps depend on
// them, and the canvas is allocated only once the header, masks, colour table and uncompressed
// pixel size have passed.
const char* ReadBmp(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  // The 14-byte file header plus the smallest picture header; this also keeps `size - 14` below
  // from wrapping.
  if (size < 14 + 12) return kEnds;
  Bitmap b = {};
  b.data = data;
  b.size = size;
  b.pixels_at = U32(data + 10);
  const uint32_t header = U32(data + 14);
  const uint8_t* h = data + 14;
  if (header < 12 || header > size - 14) return kEnds;
  int32_t width, height;
  // This oldest header has unsigned 16-bit sizes, so its rows always run bottom-up, and no colour
  // count: `colours` stays 0, which later means a full table.
  if (header == 12) {
    width = static_cast<int32_t>(U16(h + 4));
    height = static_cast<int32_t>(U16(h + 6));
    b.bits = U16(h + 10);
    b.compression = 0;
    b.entry = 3;
  } else {
    if (header < 40) return "the BMP file is damaged (its header is too short)";
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    b.bits = U16(h + 14);
    b.compression = U32(h + 16);
    b.colours = U32(h + 32);
    b.entry = 4;
  }
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return "the BMP file says its picture has no pixels";
  b.top_down = height < 0;
  b.width = static_cast<uint32_t>(width);
  b.height = static_cast<uint32_t>(height < 0 ? -height : height);
  if (const char* failure = CheckPictureSize(b.width, b.height, canvas)) return failure;
  if (b.compression == 4 || b.compression == 5)
    return "the BMP file holds a JPEG or PNG inside, which this host does not read";
  const bool rle = b.compression == 1 || b.compression == 2;
  const bool masks = b.compression == 3 || b.compression == 6;
  if (b.compression > 6 || (b.compression == 1 && b.bits != 8) ||
      (b.compression == 2 && b.bits != 4) || (masks && b.bits != 16 && b.bits != 32))
    return "the BMP file is damaged (its compression does not fit its pixels)";
  // Refusing 0 bits matters beyond the message: row_bytes would be 0, and it is a divisor below.
  if (b.bits != 1 && b.bits != 2 && b.bits != 4 && b.bits != 8 && b.bits != 16 && b.bits != 24 &&
      b.bits != 32)
    return canvas->Refusal("the BMP file is damaged (%u bits a pixel)", b.bits);

  // Masks: red, green and blue in the header from 52 bytes on, alpha from
  // 56; those the header does not hold follow it.
  size_t after_header = 14 + size_t{header};
  if (masks) {
    // A 40-byte header with compression 3 holds no masks, so 12 bytes follow it; a 52-byte one
    // with compression 6 holds three, so 4 bytes follow. `held` never exceeds `wanted`, so the
    // subtraction cannot wrap.
    const unsigned held = header >= 56 ? 4 : header >= 52 ? 3 : 0;
    const unsigned wanted = header >= 56 || b.compression == 6 ? 4 : 3;
    const size_t following = size_t{wanted - held} * 4;
    if (after_header + following > size) return kEnds;
    uint32_t mask[4] = {};
    for (unsigned i = 0; i < wanted; ++i)
      mask[i] = U32(i < held ? h + 40 + i * 4 : data + after_header + (i - held) * 4);
    // The colour table, if there is one, is looked for after these masks.
    after_header += following;
    b.red = ChannelOf(mask[0]);
    b.green = ChannelOf(mask[1]);
    b.blue = ChannelOf(mask[2]);
    b.alpha = ChannelOf(mask[3]);
  } else if (b.bits == 16) {
    b.red = ChannelOf(0x7c00), b.green = ChannelOf(0x03e0), b.blue = ChannelOf(0x001f);
  } else if (b.bits == 32) {
    // BI_RGB: the fourth byte is unused, whatever it holds.
    b.red = ChannelOf(0xff0000), b.green = ChannelOf(0xff00), b.blue = ChannelOf(0xff);
  }
  // Without an alpha mask ReadRows writes 255, since Channel::Of would give 0 and make the picture
  // invisible.
  b.has_alpha = b.alpha.mask != 0;

  if (b.bits <= 8) {
    const uint32_t most = 1u << b.bits;
    // A count of 0 stands for the full table, 16 entries at 4 bits.
    if (b.colours == 0 || b.colours > most) b.colours = most;
    // Some writers leave the table shorter than they say; it ends where
    // the pixels begin.
    const size_t room = b.pixels_at > after_header ? b.pixels_at - after_header : 0;
    // With the table at 54, pixels at 854 and 4-byte entries, 800 bytes leave 200 colours even if
    // 256 are claimed.
    if (b.colours > room / b.entry) b.colours = static_cast<uint32_t>(room / b.entry);
    // `pixels_at` comes from the file and may lie past its end, so the table is also measured
    // against the real size.
    if (after_header + size_t{b.colours} * b.entry > size) return kEnds;
    if (b.colours == 0) return "the BMP file is damaged (it has no colour table)";
    b.palette = data + after_header;
  }
  // RLE data has no length known beforehand, so ReadRle checks it as it reads.
  if (!rle) {
    const size_t row_bytes = ((size_t{b.width} * b.bits + 31) / 32) * 4;
    if (b.pixels_at > size || (size - b.pixels_at) / row_bytes < b.height) return kEnds;
  }
  if (const char* failure = canvas->Allocate(b.width, b.height)) return failure;
  return rle ? ReadRle(b, canvas) : ReadRows(b, canvas);
}

}  // namespace host
