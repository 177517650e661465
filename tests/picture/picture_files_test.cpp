// picture.Load over picture files others made: the test suites and sample
// pictures Debian ships (gdk-pixbuf's reference tests and GIF suite, the Go
// library's PngSuite, JPEG, GIF and BMP cases, EXIF orientation photos).
// What Load returns is compared with the suite's own reference image, or
// with what an independent decoder (Pillow) makes of the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/picture/picture_references.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;

const std::string kGdk = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/";
const std::string kGifSuite = kGdk + "gif-test-suite/";
const std::string kGoImages = "/usr/share/go-1.19/src/image/";
const std::string kXImage = "/usr/share/gocode/src/golang.org/x/image/testdata/";
const std::string kOrientation =
    "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";
const std::string kFixtures = PICTURE_FIXTURES_DIR "/";

// The GIF suite's list of cases (its TESTS file; "#" marks those that
// gdk-pixbuf itself leaves out).
std::vector<std::string> GifSuiteCases() {
  std::ifstream list(kGifSuite + "TESTS");
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line[0] == '#') line.erase(0, 1);
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

bool SuiteExpectsAPicture(const std::string& name) {
  std::ifstream conf(kGifSuite + name + ".conf");
  for (std::string line; std::getline(conf, line);)
    if (line.rfind("frames = ", 0) == 0) return line.size() > 9;
  return false;
}

TEST(PictureFiles, LoadAsTheSuitesReferenceImagesShowThem) {
  std::vector<Case> cases;
  // TGA from all four corners, colour-mapped, grey, RLE; BMP with bit masks; JPEG.
  for (const std::string& folder : {kGdk + "reftests/tga/", kGdk + "reftests/"})
    for (const std::string ending : {".tga", ".bmp", ".jpg"})
      for (const std::string& file : FilesIn(folder, ending))
        cases.push_back({file, "plain", file + ".ref.png", ending == ".jpg" ? 3 : 0});
  // The GIF suite's first frames. Left out: gif87a-animation, which the
  // suite forces to play as an animation (by its own timing, no delay and
  // no loop, its images are one picture), and the cases refused below.
  const std::set<std::string> refused = {"no-data", "image-zero-width", "image-zero-height",
                                         "image-zero-size", "max-codes"};
  for (const std::string& name : GifSuiteCases())
    if (SuiteExpectsAPicture(name) && name != "gif87a-animation" && refused.count(name) == 0)
      cases.push_back({kGifSuite + name + ".gif", "gif-suite", kGifSuite + name + ".gif", 0});
  ExpectAsReferences(cases);
}

TEST(PictureFiles, LoadAsAnIndependentDecoderShowsThem) {
  std::vector<Case> cases;
  // PngSuite: every colour type and depth, interlaced, with transparency,
  // and a gamma of 1.0, so they are shown through it (16-bit samples may
  // end 2 levels apart: Pillow cuts them to 8 bits, libpng rounds them). Left out: Pillow
  // clips 16-bit grey (basn0g16, ftbwn0g16) and ignores the tRNS of grey
  // below 8 bits (ftbbn0g04).
  const std::set<std::string> pillow_wrong = {"basn0g16.png", "ftbwn0g16.png", "ftbbn0g04.png"};
  for (const std::string& file : FilesIn(kGoImages + "png/testdata/pngsuite/", ".png"))
    if (pillow_wrong.count(Name(file)) == 0) cases.push_back({file, "colour", file, 2});
  for (const std::string& file : FilesIn(kGoImages + "png/testdata/", ".png"))
    if (Name(file).rfind("invalid-", 0) != 0) cases.push_back({file, "colour", file, 2});
  // JPEG of every chroma subsampling (4:2:2 among them), progressive,
  // CMYK, grey; GIF interlaced and of 5 bits; BMP of a colour table, 24
  // bits and a version 5 header.
  for (const std::string ending : {".jpeg", ".gif", ".png"})
    for (const std::string& file : FilesIn(kGoImages + "testdata/", ending))
      cases.push_back({file, "colour", file, ending == ".jpeg" ? 3 : 1});
  for (const std::string& file : FilesIn(kXImage, ".bmp"))
    cases.push_back({file, "plain", file, 0});
  // Pictures in Adobe RGB (1998) and grey with the profile embedded (the
  // Go library's video-001.png with Ghostscript's profiles).
  for (const char* name : {"adobe-rgb.jpg", "adobe-rgb.png", "grey-profile.png"})
    cases.push_back({kFixtures + name, "colour", kFixtures + name, 1});
  ExpectAsReferences(cases);
}

std::string Be32(uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  return Be32(uint32_t(data.size())) + typed +
         Be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// `png` without its chunks of type `dropped`, with `added` (whole chunks)
// after its IHDR.
std::string Rechunked(const std::string& png, const std::string& dropped,
                      const std::string& added = "") {
  std::string out = png.substr(0, 8);
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = size_t(uint8_t(png[at])) << 24 | size_t(uint8_t(png[at + 1])) << 16 |
                          size_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    const std::string type = png.substr(at + 4, 4);
    if (type != dropped) out += png.substr(at, length + 12);
    if (type == "IHDR") out += added;
    at += length + 12;
  }
  return out;
}

// An eXIf chunk: a little-endian TIFF structure whose one entry is the
// orientation `value`, stored as `type` (3 SHORT, 4 LONG, 9 SLONG).
std::string ExifChunk(unsigned value, unsigned type) {
  std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01", 12);
  tiff += char(type);
  tiff += std::string("\0\x01\0\0\0", 5);
  tiff += std::string{char(value), 0, 0, 0};
  tiff += std::string(4, '\0');
  return PngChunk("eXIf", tiff);
}

TEST(PictureFiles, TurnsPhotosUprightAsTheirExifOrientationSays) {
  // orientation_N.jpg is orientation_0.jpg stored turned, with EXIF value N.
  std::vector<Case> cases;
  for (int n = 1; n <= 8; ++n) {
    const std::string file = kOrientation + "orientation_" + std::to_string(n) + ".jpg";
    cases.push_back({file, "plain", kOrientation + "orientation_0.jpg", 6});  // encoded anew
    cases.push_back({file, "plain", file, 0});
  }
  // A camera that stores the orientation as an SLONG: gdk-pixbuf's own
  // turned reference, and Pillow's.
  const std::string gdk_tests = "/usr/libexec/installed-tests/gdk-pixbuf/";
  cases.push_back(
      {gdk_tests + "bug725582-testrotate.jpg", "plain", gdk_tests + "bug725582-testrotate.png", 3});
  cases.push_back(
      {gdk_tests + "bug143608-comment.jpg", "plain", gdk_tests + "bug143608-comment.jpg", 0});
  // PNG's eXIf, as Pillow's exif_transpose reads it: plain and interlaced
  // files of the Go library's, every value, as SHORT and LONG.
  const TempFolder temp;
  const std::string plain = ReadFile(kGoImages + "testdata/video-001.png");
  const std::string interlaced = ReadFile(kGoImages + "png/testdata/gray-gradient.interlaced.png");
  for (unsigned n = 2; n <= 8; ++n) {
    for (const auto& [name, png] :
         {std::pair{"plain", plain}, std::pair{"interlaced", interlaced}}) {
      const std::string file = temp.Write(std::string(name) + "-" + std::to_string(n) + ".png",
                                          Rechunked(png, "eXIf", ExifChunk(n, n % 2 ? 4 : 3)));
      cases.push_back({file, "colour", file, 2});  // the interlaced one has a gamma of 1.0
    }
  }
  ExpectAsReferences(cases);
}

// Photoshop writes a grey picture's profile into a PNG of RGB pixels,
// where libpng drops it; viewers apply it. The grey fixture stored as RGB
// (by Pillow) comes out as the grey file does.
TEST(PictureFiles, AGreyProfileOnRgbPixelsIsApplied) {
  const TempFolder temp;
  const std::string grey = kFixtures + "grey-profile.png";
  const std::string rgb = temp.File("grey-profile-rgb.png");
  const test_support::ProgramRun made = test_support::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
       "im.convert('RGB').save(sys.argv[2], icc_profile=im.info['icc_profile'])",
       grey, rgb});
  ASSERT_TRUE(made.Succeeded()) << made.out;
  ExpectAsReferences({{rgb, "colour", grey, 1}});
}

// ImageMagick writes gAMA 1/2.2 and sRGB's own chromaticities into every
// PNG: that is sRGB, and the pixels stay as stored (the same file with its
// sRGB chunk, which Pillow reads as it is).
TEST(PictureFiles, GammaOfSrgbWithSrgbsPrimariesIsSrgb) {
  const TempFolder temp;
  const std::string file = kGoImages + "testdata/video-001.rgb.png";
  const std::string without_srgb = temp.Write("no-srgb.png", Rechunked(ReadFile(file), "sRGB"));
  ExpectAsReferences({{without_srgb, "plain", file, 0}});
}

// The first half of `file`, in `temp`.
std::string CutInHalf(const std::string& file, const TempFolder& temp) {
  const std::string bytes = ReadFile(file);
  return temp.Write("half-" + Name(file), bytes.substr(0, bytes.size() / 2));
}

TEST(PictureFiles, RefusesDamagedFilesWithASentence) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  const std::string fail = kGdk + "fail/";
  const std::string go_png = kGoImages + "png/testdata/";
  const std::string ends_bmp = "the BMP file ends before its picture does";
  const std::string ends_gif = "the GIF file ends before its picture does";
  const std::string ends_tga = "the TGA file ends before its picture does";
  const std::string ends_png = "the PNG file ends too early";
  // Claims past the hard limit are refused at the header, before anything
  // else about the file is looked at.
  const auto too_large = [](const std::string& claim) {
    return "the picture is too large to load (more than 268435456 pixels: the file says " + claim +
           ")";
  };
  const std::string bad_lzw = "the GIF file is damaged (its compressed pixels are invalid)";
  const std::string no_map = "the TGA file is damaged (its colour map is missing)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Files cut short.
      {CutInHalf(kGoImages + "testdata/video-001.png", temp), ends_png},
      {CutInHalf(kGoImages + "testdata/video-001.jpeg", temp), "the JPEG file ends too early"},
      {CutInHalf(kGoImages + "testdata/video-001.gif", temp), ends_gif},
      {CutInHalf(kXImage + "video-001.bmp", temp), ends_bmp},
      {CutInHalf(kGdk + "reftests/tga/gtk-logo-24bpp-top-left.tga", temp), ends_tga},
      {CutInHalf(kGdk + "reftests/tga/gtk-logo-rle-32bpp-top-left.tga", temp), ends_tga},
      {temp.Write("half-then-end.jpeg",
                  ReadFile(CutInHalf(kGoImages + "testdata/video-001.jpeg", temp)) + "\xff\xd9"),
       "the JPEG file is damaged (its picture data stops short)"},
      {temp.Write("screen-only.gif", ReadFile(kGoImages + "testdata/video-001.gif").substr(0, 13)),
       ends_gif},
      {kGdk + "reftests/bug696331.png", ends_png},  // an IDAT cut short
      {go_png + "invalid-trunc.png", ends_png},
      {go_png + "invalid-noend.png", ends_png},
      // A header that promises more than the file holds: 875x842, no pixels.
      {fail + "androstanRezeptor.tga", ends_tga},
      {fail + "overflow.tga", too_large("22627x26435")},
      {fail + "bug777315.bmp", too_large("1073741826x1")},
      {fail + "bug776694.bmp", too_large("131168x4096")},
      {fail + "bug785973.gif", too_large("65308x65386")},
      {fail + "bug793470-crasher.png", too_large("935820x854554")},
      // Damaged in other ways.
      {fail + "empty-file.tga", "the file is empty"},
      {fail + "bug778584.gif",
       "not a picture in a format this host reads (PNG, JPEG, GIF, BMP, TGA, TIFF, WebP, HEIF, "
       "AVIF)"},
      {fail + "DoS.tga", no_map},
      {fail + "colormap-image-without-colormap.tga", no_map},
      {fail + "invalid.1.bmp", "the BMP file is damaged (its compression does not fit its pixels)"},
      {fail + "hang_114.gif", bad_lzw},
      {fail + "overflow-codes.gif", bad_lzw},
      {fail + "overflow-codes-max.gif", bad_lzw},
      {fail + "invalid.1.gif", too_large("46565x23539")},
      {fail + "invalid.2.gif", too_large("62954x27319")},
      {fail + "invalid.3.gif", too_large("61496x32564")},
      {fail + "invalid.4.gif",
       "the GIF file is damaged (a pixel names a colour its table does not have)"},
      {fail + "CVE-2017-2862.jpg",
       "the JPEG file is damaged (Unsupported color conversion request)"},
      {fail + "invalid.1.png", "the PNG file is damaged ([31][1D][A0][05]: invalid chunk type)"},
      {fail + "invalid.2.png", "the PNG file is damaged (bad adaptive filter value)"},
      {fail + "invalid.3.png", ends_png},
      {fail + "invalid.4.png", "the PNG file is damaged (IHDR: invalid)"},
      {go_png + "invalid-crc32.png", "the PNG file is damaged (IHDR: CRC error)"},
      {go_png + "invalid-zlib.png", "the PNG file is damaged (IDAT: incorrect data check)"},
      // The GIF suite's files of no picture, and frames of no pixels.
      {kGifSuite + "zero-size.gif", "the GIF file says its picture has no pixels"},
      {kGifSuite + "zero-width.gif", "the GIF file says its picture has no pixels"},
      {kGifSuite + "no-data.gif", "the GIF file holds no picture"},
      {kGifSuite + "max-size.gif", too_large("65535x65535")},
      {kGifSuite + "image-zero-size.gif", "the GIF file is damaged (it has a frame of no pixels)"},
      {kGifSuite + "image-zero-width.gif", "the GIF file is damaged (it has a frame of no pixels)"},
      {kGifSuite + "invalid-code.gif", bad_lzw},
      {kGifSuite + "invalid-colors.gif",
       "the GIF file is damaged (a pixel names a colour its table does not have)"},
      // giflib takes no LZW code size above 8 bits (the suite decodes it).
      {kGifSuite + "max-codes.gif", bad_lzw},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) files.push_back(c.first);
  const std::vector<std::string> loaded = Loaded(files, folder);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(loaded[i], "refused: " + cases[i].second) << cases[i].first;
}

}  // namespace
}  // namespace host_test
