#include "linux/picture/exif_orientation.h"

#include <cstring>

namespace host {

namespace {

// The orientation in a TIFF structure that starts at `tiff` itself.
int OrientationInTiff(const uint8_t* tiff, size_t length) {
  if (length < 8) return 1;
  bool big_endian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    big_endian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else {
    return 1;
  }
  const auto u16 = [&](size_t at) -> unsigned {
    return big_endian ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at + 1] << 8 | tiff[at]);
  };
  const auto u32 = [&](size_t at) -> uint32_t {
    return big_endian ? (uint32_t{u16(at)} << 16 | u16(at + 2))
                      : (uint32_t{u16(at + 2)} << 16 | u16(at));
  };
  if (u16(2) != 42) return 1;
  const uint32_t ifd = u32(4);
  if (ifd > length || length - ifd < 2) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    if (entry + 12 > length) return 1;
    // Tag 0x0112, one value held in the entry itself: a SHORT as the
    // standard says, or a LONG or SLONG as some cameras write it (viewers
    // take those too).
    if (u16(entry) != 0x0112 || u32(entry + 4) != 1) continue;
    const unsigned type = u16(entry + 2);
    uint32_t value = 0;
    if (type == 3) {
      value = u16(entry + 8);
    } else if (type == 4 || type == 9) {
      value = u32(entry + 8);
    } else {
      continue;
    }
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace

int ExifOrientation(const uint8_t* app1, size_t size) {
  if (size < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
  return OrientationInTiff(app1 + 6, size - 6);
}

int TiffOrientation(const uint8_t* tiff, size_t length) {
  if (length >= 6 && std::memcmp(tiff, "Exif\0\0", 6) == 0) tiff += 6, length -= 6;
  return OrientationInTiff(tiff, length);
}

}  // namespace host
