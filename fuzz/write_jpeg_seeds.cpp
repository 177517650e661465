// Writes the JPEG reader's seeds that the Debian suites lack: small
// pictures carrying an ICC profile (RGB, grey, CMYK, and one naming a
// colour space of no known kind) and an EXIF orientation in either byte
// order, baseline and progressive.
//   write_jpeg_seeds FOLDER RGB_PROFILE GREY_PROFILE CMYK_PROFILE
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  const char* name;
  J_COLOR_SPACE space;
  int components;
  const Bytes* profile;
  int orientation;  // 0: no EXIF
  bool big_endian;
  bool progressive;
};

Bytes ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  return bytes;
}

// An APP1 EXIF block of one IFD entry: the orientation, as a SHORT.
Bytes Exif(int orientation, bool big_endian) {
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
  const auto u16 = [&](unsigned v) {
    if (big_endian) {
      exif.push_back(uint8_t(v >> 8)), exif.push_back(uint8_t(v));
    } else {
      exif.push_back(uint8_t(v)), exif.push_back(uint8_t(v >> 8));
    }
  };
  const auto u32 = [&](uint32_t v) {
    if (big_endian) {
      u16(v >> 16), u16(v & 0xffff);
    } else {
      u16(v & 0xffff), u16(v >> 16);
    }
  };
  exif.push_back(big_endian ? 'M' : 'I'), exif.push_back(big_endian ? 'M' : 'I');
  u16(42), u32(8);                     // the TIFF header, the IFD at 8
  u16(1);                              // one entry
  u16(0x0112), u16(3), u32(1);         // orientation, SHORT, one
  u16(unsigned(orientation)), u16(0);  // its value, padded
  u32(0);                              // no next IFD
  return exif;
}

bool Write(const std::string& path, const Seed& seed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  // Not square, so that a turn shows.
  const unsigned width = 24, height = 16;
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = seed.components;
  cinfo.in_color_space = seed.space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (seed.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (seed.orientation != 0) {
    const Bytes exif = Exif(seed.orientation, seed.big_endian);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  if (seed.profile != nullptr)
    jpeg_write_icc_profile(&cinfo, seed.profile->data(), unsigned(seed.profile->size()));
  std::vector<JSAMPLE> row(size_t{width} * unsigned(seed.components));
  for (unsigned y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE((i * 11 + y * 16) & 0xff);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: write_jpeg_seeds FOLDER RGB_PROFILE GREY_PROFILE CMYK_PROFILE\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Bytes rgb = ReadAll(argv[2]), grey = ReadAll(argv[3]), cmyk = ReadAll(argv[4]);
  for (int i = 2; i <= 4; ++i) {
    if (ReadAll(argv[i]).size() < 128) {
      std::fprintf(stderr, "write_jpeg_seeds: %s is not an ICC profile\n", argv[i]);
      return 1;
    }
  }
  Bytes unknown = rgb;
  for (int i = 16; i < 20; ++i) unknown[size_t(i)] = 0xff;  // the colour space field
  const Seed seeds[] = {
      {"rgb-profile-exif-6-ii.jpg", JCS_RGB, 3, &rgb, 6, false, false},
      {"rgb-profile-exif-5-mm-progressive.jpg", JCS_RGB, 3, &rgb, 5, true, true},
      {"grey-profile-exif-3-mm.jpg", JCS_GRAYSCALE, 1, &grey, 3, true, false},
      {"grey-profile-progressive.jpg", JCS_GRAYSCALE, 1, &grey, 0, false, true},
      {"cmyk-profile-exif-8-ii.jpg", JCS_CMYK, 4, &cmyk, 8, false, false},
      {"rgb-unknown-colour-space-exif-2-ii.jpg", JCS_RGB, 3, &unknown, 2, false, false},
  };
  for (const Seed& seed : seeds) {
    const std::string path = folder + "/" + seed.name;
    if (!Write(path, seed)) {
      std::fprintf(stderr, "write_jpeg_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
