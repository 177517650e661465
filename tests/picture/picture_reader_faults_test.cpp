// Small crafted files at the edges where the readers once read outside
// what they were given; the ASan/UBSan build shows any return of it.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/picture/colour_profiles.h"
#include "linux/picture/picture_canvas.h"
#include "linux/picture/picture_readers.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

void PutLe(Bytes* out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*out)[at + i] = uint8_t(value >> (8 * i));
}

// A 1x1 BMP of 32 bits a pixel with bit masks: a header of `header` bytes,
// the masks it holds, then `after` (masks that follow it, then the pixel).
Bytes BitMaskBmp(uint32_t header, uint32_t compression, const std::vector<uint32_t>& in_header,
                 const std::vector<uint32_t>& after) {
  Bytes file(14 + header + after.size() * 4);
  file[0] = 'B', file[1] = 'M';
  PutLe(&file, 2, uint32_t(file.size()), 4);
  PutLe(&file, 10, uint32_t(file.size() - 4), 4);  // the last word is the pixel
  PutLe(&file, 14, header, 4);
  PutLe(&file, 18, 1, 4);   // width
  PutLe(&file, 22, 1, 4);   // height
  PutLe(&file, 26, 1, 2);   // planes
  PutLe(&file, 28, 32, 2);  // bits a pixel
  PutLe(&file, 30, compression, 4);
  for (size_t i = 0; i < in_header.size(); ++i) PutLe(&file, 14 + 40 + i * 4, in_header[i], 4);
  for (size_t i = 0; i < after.size(); ++i) PutLe(&file, 14 + header + i * 4, after[i], 4);
  return file;
}

// What ReadBmp makes of `file`: its refusal, or its one pixel as RRGGBBAA.
std::string ReadOneBmpPixel(const Bytes& file) {
  // A copy of exactly the file's size, so that ASan sees a read past it.
  std::vector<uint8_t> exact(file);
  exact.shrink_to_fit();
  PictureCanvas canvas;
  if (const char* refusal = ReadBmp(exact.data(), exact.size(), &canvas)) return refusal;
  char text[16];
  const uint8_t* p = canvas.pixels();
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", p[0], p[1], p[2], p[3]);
  return text;
}

TEST(PictureReaderFaults, BmpMasksAreReadWhereTheHeaderSaysTheyAre) {
  const uint32_t r = 0xff0000, g = 0xff00, b = 0xff, a = 0xff000000;
  const uint32_t pixel = 0x80112233;
  const std::string ends = "the BMP file ends before its picture does";
  const struct {
    const char* what;
    Bytes file;
    std::string result;
  } cases[] = {
      // BI_ALPHABITFIELDS with a 52-byte header: the header holds three masks,
      // the alpha mask follows it. A file that ends with the header has none.
      {"52-byte header, alpha bit fields, file ends after the header",
       [&] {
         Bytes f = BitMaskBmp(52, 6, {r, g, b}, {pixel});
         f.resize(66);
         return f;
       }(),
       ends},
      {"52-byte header, alpha bit fields", BitMaskBmp(52, 6, {r, g, b}, {a, pixel}), "11223380"},
      {"52-byte header, bit fields: no alpha", BitMaskBmp(52, 3, {r, g, b}, {pixel}), "112233FF"},
      {"40-byte header, alpha bit fields", BitMaskBmp(40, 6, {}, {r, g, b, a, pixel}), "11223380"},
      {"40-byte header, masks cut short", BitMaskBmp(40, 6, {}, {r, g, b}), ends},
      {"56-byte header, bit fields with alpha", BitMaskBmp(56, 3, {r, g, b, a}, {pixel}),
       "11223380"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadOneBmpPixel(c.file), c.result) << c.what;
}

// An sRGB profile as lcms writes it, with its colour space field set to
// `space`.
Bytes SrgbProfileNaming(uint32_t space) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
  Bytes profile(size);
  EXPECT_TRUE(cmsSaveProfileToMem(srgb, profile.data(), &size));
  cmsCloseProfile(srgb);
  for (int i = 0; i < 4; ++i) profile[16 + i] = uint8_t(space >> (24 - 8 * i));
  return profile;
}

TEST(PictureReaderFaults, ProfilesOfUnknownColourSpacesLeaveThePixelsAlone) {
  for (const uint32_t space : {0xffffffffu, 0x80000000u, 0x21212121u}) {
    const Bytes profile = SrgbProfileNaming(space);
    uint8_t rgba[8] = {10, 20, 30, 255, 200, 100, 50, 128};
    const Bytes before(rgba, rgba + 8);
    IccToSrgb(profile.data(), profile.size(), rgba, 2);
    EXPECT_EQ(Bytes(rgba, rgba + 8), before) << std::hex << space;
  }
}

}  // namespace
}  // namespace host
