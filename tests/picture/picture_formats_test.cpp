// picture.Load over TIFF, WebP, HEIF and AVIF files others made: the Go
// library's TIFF and WebP cases, and files the formats' own tools (tiffcp,
// tiffset, cwebp, webpmux, gif2webp, img2webp, heif-enc) make from the
// suites' pictures. TIFF and WebP are compared with Pillow's reading of the
// same file, HEIF and AVIF with heif-convert's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/picture/picture_references.h"
#include "tests/support/run_program.h"

namespace host_test {
namespace {

const std::string kGdk = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/";
const std::string kGifSuite = kGdk + "gif-test-suite/";
const std::string kGoImages = "/usr/share/go-1.19/src/image/";
const std::string kPngSuite = kGoImages + "png/testdata/pngsuite/";
const std::string kXImage = "/usr/share/gocode/src/golang.org/x/image/testdata/";
const std::string kOrientation =
    "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";
const std::string kFixtures = PICTURE_FIXTURES_DIR "/";
const std::string kVideoTiff = kXImage + "video-001.tiff";
const std::string kVideoPng = kGoImages + "testdata/video-001.png";
const std::string kWithAlpha = kPngSuite + "basn6a08.png";

// Runs a tool that makes `name` in `temp`: "OUT" in `command` stands for
// that file. The file's path.
std::string Made(const TempFolder& temp, const std::string& name,
                 std::vector<std::string> command) {
  const std::string out = temp.Path() + "/" + name;
  for (std::string& word : command)
    if (word == "OUT") word = out;
  const test_support::ProgramRun run = test_support::RunTool(command);
  EXPECT_TRUE(run.Succeeded()) << name << ": " << run.error << run.out << run.err;
  return out;
}

// A copy of `file` whose first directory says the tag `tag` is `values`.
std::string Tagged(const TempFolder& temp, const std::string& name, const std::string& file,
                   const std::vector<std::string>& tag) {
  const std::string copy = Made(temp, name, {"cp", file, "OUT"});
  std::vector<std::string> command = {"tiffset", "-s"};
  command.insert(command.end(), tag.begin(), tag.end());
  command.push_back(copy);
  EXPECT_TRUE(test_support::RunTool(command).Succeeded()) << name;
  return copy;
}

// Pillow writes what tiffcp cannot make: `mode` is the picture's mode,
// `options` what TIFF.save is given.
std::string PillowTiff(const TempFolder& temp, const std::string& name, const std::string& from,
                       const std::string& mode, const std::string& options) {
  const std::string code =
      "import sys\nfrom PIL import Image\n"
      "Image.open(sys.argv[1]).convert('" +
      mode + "').save(sys.argv[2], " + options + ")\n";
  return Made(temp, name, {"/usr/bin/python3", "-c", code, from, "OUT"});
}

TEST(PictureFormats, TiffLoadsAsPillowReadsIt) {
  const TempFolder temp;
  std::vector<Case> cases;
  // The Go library's: strips and tiles, LZW, Deflate and PackBits, 1-bit
  // (CCITT G3 and G4 among them), grey, palette, 16 bits (cut to 8 bits by
  // both, rounded by one of them).
  for (const std::string& file : FilesIn(kXImage, ".tiff"))
    cases.push_back({file, "colour", file, 1});
  const std::string bilevel = kXImage + "bw-uncompressed.tiff";
  const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
      {"lzw.tiff", {"tiffcp", "-c", "lzw", kVideoTiff, "OUT"}},
      {"lzw-predictor.tiff", {"tiffcp", "-c", "lzw:2", kVideoTiff, "OUT"}},
      {"packbits.tiff", {"tiffcp", "-c", "packbits", kVideoTiff, "OUT"}},
      {"jpeg-ycbcr.tiff", {"tiffcp", "-c", "jpeg:90", kVideoTiff, "OUT"}},
      {"jpeg-rgb.tiff", {"tiffcp", "-c", "jpeg:r:90", kVideoTiff, "OUT"}},
      {"tiles.tiff", {"tiffcp", "-t", "-w", "32", "-l", "48", "-c", "zip", kVideoTiff, "OUT"}},
      {"planes.tiff", {"tiffcp", "-p", "separate", "-c", "lzw", kVideoTiff, "OUT"}},
      {"planes-tiles.tiff", {"tiffcp", "-p", "separate", "-t", kVideoTiff, "OUT"}},
      {"strips-of-7.tiff", {"tiffcp", "-r", "7", "-c", "packbits", kVideoTiff, "OUT"}},
      {"big-endian.tiff", {"tiffcp", "-B", "-c", "zip", kXImage + "video-001-16bit.tiff", "OUT"}},
      {"bigtiff.tiff", {"tiffcp", "-8", kVideoTiff, "OUT"}},
      {"g3.tiff", {"tiffcp", "-c", "g3", bilevel, "OUT"}},
      {"g3-2d.tiff", {"tiffcp", "-c", "g3:2d:fill", bilevel, "OUT"}},
      {"g4.tiff", {"tiffcp", "-c", "g4", bilevel, "OUT"}},
      {"palette-lzw.tiff", {"tiffcp", "-c", "lzw", kXImage + "video-001-paletted.tiff", "OUT"}},
      {"16-bit-tiles.tiff", {"tiffcp", "-t", "-c", "zip", kXImage + "video-001-16bit.tiff", "OUT"}},
      // Left out: 16-bit grey in tiles wider than the picture, whose rows
      // libtiff 4.5's RGBA interface shifts (its tiff2rgba shows the same).
  };
  for (const auto& [name, command] : made) {
    const std::string file = Made(temp, name, command);
    cases.push_back({file, "colour", file, name.rfind("jpeg", 0) == 0 ? 2 : 1});
  }
  // Alpha, straight (unassociated) and premultiplied (associated: Pillow
  // writes the premultiplied bytes, tiffset says what they are); CMYK and
  // Adobe RGB through their profiles; grey with alpha.
  const std::string straight =
      PillowTiff(temp, "alpha.tiff", kWithAlpha, "RGBA", "compression='tiff_lzw'");
  cases.push_back({straight, "colour", straight, 1});
  const std::string premultiplied =
      Made(temp, "premultiplied.tiff",
           {"/usr/bin/python3", "-c",
            "import sys\nfrom PIL import Image\n"
            "p = Image.open(sys.argv[1]).convert('RGBA').convert('RGBa')\n"
            "Image.frombytes('RGBA', p.size, p.tobytes()).save(sys.argv[2])\n",
            kWithAlpha, "OUT"});
  ASSERT_TRUE(test_support::RunTool({"tiffset", "-s", "ExtraSamples", "1", "1", premultiplied})
                  .Succeeded());
  cases.push_back({premultiplied, "colour", premultiplied, 2});
  const std::string grey_alpha =
      PillowTiff(temp, "grey-alpha.tiff", kWithAlpha, "LA", "compression='tiff_deflate'");
  cases.push_back({grey_alpha, "colour", grey_alpha, 1});
  const std::string cmyk_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  const std::string cmyk =
      PillowTiff(temp, "cmyk.tiff", kVideoPng, "CMYK",
                 "compression='tiff_lzw', icc_profile=open('" + cmyk_profile + "', 'rb').read()");
  cases.push_back({cmyk, "colour", cmyk, 2});
  const std::string cmyk_jpeg =
      PillowTiff(temp, "cmyk-jpeg.tiff", kVideoPng, "CMYK",
                 "compression='jpeg', icc_profile=open('" + cmyk_profile + "', 'rb').read()");
  cases.push_back({cmyk_jpeg, "colour", cmyk_jpeg, 2});
  const std::string adobe = PillowTiff(
      temp, "adobe-rgb.tiff", kFixtures + "adobe-rgb.png", "RGB",
      "icc_profile=Image.open(sys.argv[1]).info['icc_profile'], compression='tiff_adobe_deflate'");
  cases.push_back({adobe, "colour", adobe, 1});
  // The first page of a file of two.
  const std::string two_pages =
      Made(temp, "two-pages.tiff", {"tiffcp", kVideoTiff, kXImage + "bw-packbits.tiff", "OUT"});
  cases.push_back({two_pages, "colour", kVideoTiff, 0});
  ExpectAsReferences(cases);
}

TEST(PictureFormats, TiffIsTurnedAsItsOrientationTagSays) {
  const TempFolder temp;
  std::vector<Case> cases;
  for (int n = 1; n <= 8; ++n) {
    const std::string file = Tagged(temp, "orientation-" + std::to_string(n) + ".tiff", kVideoTiff,
                                    {"Orientation", std::to_string(n)});
    cases.push_back({file, "plain", file, 0});
  }
  // A transposed picture with alpha, which the canvas turns after libtiff.
  const std::string alpha = PillowTiff(temp, "alpha.tiff", kWithAlpha, "RGBA", "");
  for (const char* n : {"3", "6"}) {
    const std::string file =
        Tagged(temp, std::string("alpha-") + n + ".tiff", alpha, {"Orientation", n});
    cases.push_back({file, "plain", file, 0});
  }
  ExpectAsReferences(cases);
}

TEST(PictureFormats, WebpLoadsAsPillowReadsIt) {
  const TempFolder temp;
  std::vector<Case> cases;
  // The Go library's: lossy (every filter), lossless (1 to 8 bits a
  // pixel), lossy with alpha.
  for (const std::string& file : FilesIn(kXImage, ".webp"))
    cases.push_back({file, "colour", file, 0});
  const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
      {"lossy.webp", {"cwebp", "-quiet", "-q", "70", kVideoPng, "-o", "OUT"}},
      {"lossless.webp", {"cwebp", "-quiet", "-lossless", kVideoPng, "-o", "OUT"}},
      {"lossy-alpha.webp", {"cwebp", "-quiet", "-q", "70", kWithAlpha, "-o", "OUT"}},
      {"lossless-alpha.webp", {"cwebp", "-quiet", "-lossless", "-exact", kWithAlpha, "-o", "OUT"}},
      // An ICC chunk (Adobe RGB).
      {"adobe-rgb.webp",
       {"cwebp", "-quiet", "-metadata", "icc", kFixtures + "adobe-rgb.png", "-o", "OUT"}},
      // Animations: their first frames.
      {"animation.webp", {"gif2webp", "-quiet", kGifSuite + "animation.gif", "-o", "OUT"}},
      {"animation-lossy.webp",
       {"img2webp", "-lossy", "-d", "100", kVideoPng, kGoImages + "testdata/video-001.rgb.png",
        "-o", "OUT"}},
  };
  for (const auto& [name, command] : made) {
    const std::string file = Made(temp, name, command);
    cases.push_back({file, "colour", file, 0});
  }
  // The GIF suite's own first frame of the animation gif2webp rewrote.
  cases.push_back({temp.Path() + "/animation.webp", "gif-suite", kGifSuite + "animation.gif", 0});
  ExpectAsReferences(cases);
}

TEST(PictureFormats, WebpIsTurnedAsItsExifChunkSays) {
  const TempFolder temp;
  std::vector<Case> cases;
  // cwebp keeps the photos' EXIF, orientation and all.
  for (int n = 1; n <= 8; ++n) {
    const std::string photo = kOrientation + "orientation_" + std::to_string(n) + ".jpg";
    const std::string file =
        Made(temp, "orientation-" + std::to_string(n) + ".webp",
             {"cwebp", "-quiet", "-lossless", "-metadata", "exif", photo, "-o", "OUT"});
    cases.push_back({file, "plain", file, 0});
    cases.push_back({file, "plain", photo, 3});
  }
  ExpectAsReferences(cases);
}

TEST(PictureFormats, HeifAndAvifLoadAsHeifConvertShowsThem) {
  const TempFolder temp;
  std::vector<Case> cases;
  const std::string lossless = "--matrix_coefficients=0";
  const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
      {"photo.heic", {"heif-enc", "-q", "80", kVideoPng, "-o", "OUT"}},
      {"photo.avif", {"heif-enc", "-A", "-q", "80", kVideoPng, "-o", "OUT"}},
      {"lossless.heic", {"heif-enc", "-L", "-p", "chroma=444", lossless, kVideoPng, "-o", "OUT"}},
      {"lossless.avif",
       {"heif-enc", "-A", "-L", "-p", "chroma=444", lossless, kVideoPng, "-o", "OUT"}},
      {"alpha.heic", {"heif-enc", "-q", "90", kWithAlpha, "-o", "OUT"}},
      {"alpha.avif", {"heif-enc", "-A", "-q", "90", kWithAlpha, "-o", "OUT"}},
      // 10 bits a sample, from a 16-bit PNG.
      {"ten-bits.heic", {"heif-enc", "-p", "chroma=444", kPngSuite + "basn2c16.png", "-o", "OUT"}},
      // Odd sides.
      {"odd.heic", {"heif-enc", kXImage + "tux.png", "-o", "OUT"}},
      {"odd.avif", {"heif-enc", "-A", kXImage + "tux.png", "-o", "OUT"}},
      // An ICC profile (Adobe RGB).
      {"adobe-rgb.heic", {"heif-enc", kFixtures + "adobe-rgb.png", "-o", "OUT"}},
      {"adobe-rgb.avif", {"heif-enc", "-A", kFixtures + "adobe-rgb.png", "-o", "OUT"}},
      // EXIF that says "turned right" and no transform of HEIF's own: shown
      // as stored, as HEIF has it.
      {"exif-6.heic", {"heif-enc", kOrientation + "orientation_6.jpg", "-o", "OUT"}},
  };
  for (const auto& [name, command] : made) {
    const std::string file = Made(temp, name, command);
    cases.push_back({file, "heif", file, 1});
  }
  ExpectAsReferences(cases);
}

TEST(PictureFormats, RefusesDamagedFilesWithASentence) {
  const TempFolder temp;
  const auto too_large = [](const std::string& claim) {
    return "the picture is too large to load (more than 268435456 pixels: the file says " + claim +
           ")";
  };
  const std::string photo_heic = Made(temp, "photo.heic", {"heif-enc", kVideoPng, "-o", "OUT"});
  const std::string photo_avif =
      Made(temp, "photo.avif", {"heif-enc", "-A", kVideoPng, "-o", "OUT"});
  const std::string tiles = Made(temp, "tiles.tiff", {"tiffcp", "-t", kVideoTiff, "OUT"});
  const std::string riff = std::string("RIFF\x20\0\0\0WEBPVP8 ", 16);
  // heif-enc's HEVC file with its coded item said to be VVC, which
  // libheif 1.15 does not decode.
  std::string vvc = ReadFile(photo_heic);
  const size_t hevc = vvc.find("hvc1");
  ASSERT_NE(hevc, std::string::npos);
  vvc.replace(hevc, 4, "vvc1");
  // heif-enc's file with every picture's size (its ispe boxes) made larger.
  const auto claiming = [&](const std::string& name, uint32_t width, uint32_t height) {
    std::string bytes = ReadFile(photo_heic);
    for (size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 4))
      for (int k = 0; k < 4; ++k) {
        bytes[at + 8 + k] = static_cast<char>(width >> (24 - 8 * k));
        bytes[at + 12 + k] = static_cast<char>(height >> (24 - 8 * k));
      }
    return temp.Write(name, bytes);
  };
  // heif-enc's grid made an identity picture ('iden') of an item the file
  // does not have, on which libheif 1.15 stops the process (an assert).
  std::string iden = ReadFile(photo_heic);
  const size_t grid = iden.find("grid"), derived = iden.find("dimg");
  ASSERT_NE(grid, std::string::npos);
  ASSERT_NE(derived, std::string::npos);
  iden.replace(grid, 4, "iden");
  iden.replace(derived + 8, 2, std::string("\0\x63", 2));  // the first tile's ID, now 99
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Files cut short.
      {CutInHalf(kVideoTiff, temp), "the TIFF file ends too early"},
      {CutInHalf(tiles, temp), "the TIFF file ends too early"},
      {CutInHalf(kXImage + "bw-gopher_ccittGroup4.tiff", temp), "the TIFF file ends too early"},
      {CutInHalf(kXImage + "video-001.lossy.webp", temp), "the WebP file ends too early"},
      {CutInHalf(kXImage + "tux.lossless.webp", temp), "the WebP file ends too early"},
      {CutInHalf(photo_heic, temp), "the HEIF file ends too early"},
      {CutInHalf(photo_avif, temp), "the HEIF file ends too early"},
      // Headers that claim more than can be.
      {kGdk + "fail/bug780269.tif", too_large("1073741824x32")},
      {kGdk + "fail/bug784903-overflow-dimensions.tiff", too_large("32800x65527")},
      {claiming("20000x20000.heic", 20000, 20000), too_large("20000x20000")},
      {claiming("40000x100.heic", 40000, 100),
       "the HEIF file's picture is larger than libheif takes (sides of at most 32768 pixels)"},
      // Damaged in other ways.
      {temp.Write("no-directory.tiff", std::string("II*\0\xff\xff\xff\x0f", 8)),
       "the TIFF file ends too early"},
      {temp.Write("empty-directory.tiff", std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14)),
       "the TIFF file is damaged (Failed to allocate memory for to read TIFF directory (0 "
       "elements of 12 bytes each))"},
      {temp.Write("not-vp8.webp", riff + std::string(20, '\x55')),
       "the WebP file is damaged (its compressed picture is invalid)"},
      {temp.Write("vvc.heic", vvc),
       "the HEIF file is coded in VVC, which libheif here cannot decode"},
      {temp.Write("iden.heic", iden), "the HEIF file is damaged (libheif stopped on it: Aborted)"},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) files.push_back(c.first);
  const std::vector<std::string> loaded = Loaded(files, temp.Path());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(loaded[i], "refused: " + cases[i].second) << cases[i].first;
}

}  // namespace
}  // namespace host_test
