// Truevision TGA files, read here: colour-mapped, true-colour and grey
// pixels of 8 to 32 bits, plain or run-length encoded, stored from any of
// the four corners. No library in Debian reads TGA on its own.
#include <cstring>

#include "linux/picture/picture_readers.h"

namespace host {
namespace {

constexpr char kEnds[] = "the TGA file ends before its picture does";

uint32_t U16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

struct Targa {
  unsigned type;        // 1 colour-mapped, 2 true colour, 3 grey; +8 run-length encoded
  unsigned bits;        // a pixel in the file
  unsigned alpha_bits;  // of the descriptor's low nibble
  bool right_to_left;   // descriptor bit 4
  bool top_down;        // descriptor bit 5
  uint32_t width, height;
  const uint8_t* map;  // colour map entries, already turned into RGBA
  uint32_t map_first, map_length;
};

// 5 bits to 8 by repeating the top bits, as the format's own tools do.
uint8_t Scale5(uint32_t v) {
  return static_cast<uint8_t>(v << 3 | v >> 2);
}

// A 15- or 16-bit colour: x RRRRR GGGGG BBBBB, the top bit alpha when the
// file says it has one.
void From16(const uint8_t* p, bool alpha, uint8_t* out) {
  const uint32_t v = U16(p);
  out[0] = Scale5((v >> 10) & 31), out[1] = Scale5((v >> 5) & 31), out[2] = Scale5(v & 31);
  out[3] = alpha ? ((v & 0x8000) ? 255 : 0) : 255;
}

// One pixel of the file (`bytes` long) to RGBA.
void Decode(const Targa& t, const uint8_t* p, uint8_t* out) {
  const unsigned base = t.type & 7;
  if (base == 1) {
    const uint32_t index = t.bits == 16 ? U16(p) : p[0];
    if (index < t.map_first || index - t.map_first >= t.map_length) {
      std::memset(out, 0, 4);  // not in the map: transparent
      return;
    }
    std::memcpy(out, t.map + (index - t.map_first) * 4, 4);
  } else if (base == 3) {
    out[0] = out[1] = out[2] = p[0];
    out[3] = t.bits == 16 ? p[1] : 255;
  } else if (t.bits == 24 || t.bits == 32) {
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
    out[3] = t.bits == 32 ? p[3] : 255;
  } else {
    From16(p, t.alpha_bits > 0, out);
  }
}

bool ValidDepth(unsigned type, unsigned bits) {
  switch (type & 7) {
    case 1:
      return bits == 8 || bits == 16;
    case 2:
      return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3:
      return bits == 8 || bits == 16;
  }
  return false;
}

}  // namespace

bool LooksLikeTga(const uint8_t* data, size_t size) {
  if (size < 3) return false;
  const unsigned map_type = data[1], type = data[2];
  if (map_type > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  return size < 18 || ValidDepth(type, data[16]);
}

const char* ReadTga(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  if (size < 18) return kEnds;
  Targa t = {};
  const unsigned id_length = data[0], map_type = data[1];
  t.type = data[2];
  t.map_first = U16(data + 3);
  t.map_length = U16(data + 5);
  const unsigned map_bits = data[7];
  t.width = U16(data + 12);
  t.height = U16(data + 14);
  t.bits = data[16];
  t.alpha_bits = data[17] & 15;
  t.right_to_left = (data[17] & 0x10) != 0;
  t.top_down = (data[17] & 0x20) != 0;
  if (!ValidDepth(t.type, t.bits))
    return canvas->Refusal("the TGA file is damaged (%u bits a pixel)", t.bits);
  if (t.width == 0 || t.height == 0) return "the TGA file says its picture has no pixels";
  if (const char* failure = CheckPictureSize(t.width, t.height, canvas)) return failure;
  size_t at = 18 + size_t{id_length};
  uint8_t map[65536 * 4];  // stays small: a map has at most 65535 entries
  if (map_type == 1) {
    if (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)
      return canvas->Refusal("the TGA file is damaged (colour map entries of %u bits)", map_bits);
    const size_t entry = (map_bits + 7) / 8;
    if (at > size || (size - at) / entry < t.map_length) return kEnds;
    for (uint32_t i = 0; i < t.map_length; ++i) {
      const uint8_t* p = data + at + i * entry;
      uint8_t* out = map + i * 4;
      if (entry == 2) {
        From16(p, false, out);
      } else {
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = entry == 4 ? p[3] : 255;
      }
    }
    at += t.map_length * entry;
  }
  if ((t.type & 7) == 1 && map_type != 1)
    return "the TGA file is damaged (its colour map is missing)";
  t.map = map;
  const size_t bytes = (t.bits + 7) / 8;
  const uint64_t pixels = uint64_t{t.width} * t.height;
  const bool rle = t.type >= 9;
  if (at > size) return kEnds;
  // Before the room is made: the file must be able to hold the pixels (a
  // run packet holds at most 128 of them).
  if (!rle && (size - at) / bytes < pixels) return kEnds;
  if (rle && (size - at) / (1 + bytes) < (pixels + 127) / 128) return kEnds;
  if (const char* failure = canvas->Allocate(t.width, t.height)) return failure;

  uint8_t* out = canvas->pixels();
  const auto place = [&](uint64_t n, const uint8_t* rgba) {
    const uint32_t file_row = static_cast<uint32_t>(n / t.width);
    const uint32_t file_x = static_cast<uint32_t>(n % t.width);
    const uint32_t y = t.top_down ? file_row : t.height - 1 - file_row;
    const uint32_t x = t.right_to_left ? t.width - 1 - file_x : file_x;
    std::memcpy(out + (size_t{y} * t.width + x) * 4, rgba, 4);
  };
  uint8_t rgba[4];
  if (!rle) {
    for (uint64_t n = 0; n < pixels; ++n, at += bytes) {
      Decode(t, data + at, rgba);
      place(n, rgba);
    }
    return nullptr;
  }
  // Packets may run across rows; one that runs past the last pixel ends
  // the picture.
  for (uint64_t n = 0; n < pixels;) {
    if (at >= size) return kEnds;
    const unsigned head = data[at++];
    const unsigned count = (head & 0x7f) + 1;
    if (head & 0x80) {
      if (size - at < bytes) return kEnds;
      Decode(t, data + at, rgba);
      at += bytes;
      for (unsigned i = 0; i < count && n < pixels; ++i) place(n++, rgba);
    } else {
      for (unsigned i = 0; i < count && n < pixels; ++i, at += bytes) {
        if (size - at < bytes) return kEnds;
        Decode(t, data + at, rgba);
        place(n++, rgba);
      }
    }
  }
  return nullptr;
}

}  // namespace host
