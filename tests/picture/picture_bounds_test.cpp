// picture.Load against files made to cost: a few bytes claiming a huge
// picture, text chunks that inflate to gigabytes, files that are not files.
// Each is refused (or read) at the cost of what it really holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

const std::string kGoImages = "/usr/share/go-1.19/src/image/";

// Loads each file named after the script and prints, a line each, "W H"
// and the process's peak memory in kB, or "refused: " and the reason.
const char kLoadEach[] = R"(
local function peak()
  local f = io.open('/proc/self/status') if not f then return 0 end
  local status = f:read('a') f:close()
  return tonumber(status:match('VmHWM:%s*(%d+)')) or 0
end
for i = 1, #arg do
  local ok, pixels, w, h = pcall(picture.Load, arg[i])
  if ok then print(string.format('%d %d %d', w, h, peak()))
  else print('refused: ' .. (pixels:gsub("^.-': ", ''))) end
end
)";

struct Loads {
  ProgramRun run;
  std::vector<std::string> lines;
};

Loads LoadEach(const std::vector<std::string>& files, ProgramOptions options = {}) {
  const TempFolder folder;
  folder.Write("load.lua", kLoadEach);
  std::vector<std::string> arguments = {"--plugin", PRINTER_KSP, "load.lua"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  options.folder = folder.Path();
  Loads loads;
  loads.run = RunKestovar(arguments, options);
  loads.lines = Lines(loads.run.out);
  return loads;
}

std::string Be16(unsigned value) {
  return {char(value >> 8), char(value)};
}
std::string Le16(unsigned value) {
  return {char(value), char(value >> 8)};
}
std::string Be32(uint32_t value) {
  return Be16(value >> 16) + Be16(value & 0xffff);
}
std::string Le32(uint32_t value) {
  return Le16(value & 0xffff) + Le16(value >> 16);
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  return Be32(uint32_t(data.size())) + typed +
         Be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

std::string Compressed(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 9);
  out.resize(size);
  return out;
}

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

std::string PngHeader(uint32_t width, uint32_t height, int depth, int type, int interlace) {
  return kPngSignature + PngChunk("IHDR", Be32(width) + Be32(height) + char(depth) + char(type) +
                                              std::string(2, '\0') + char(interlace));
}

// A JPEG of the Go library's test pictures whose frame claims `width` x
// `height`, cut after its first scan's first bytes (a progressive file: at
// the start of its second scan).
std::string JpegClaiming(const std::string& file, unsigned width, unsigned height) {
  std::string jpeg = ReadFile(kGoImages + "testdata/" + file);
  if (jpeg.size() < 4) return "";
  size_t at = 2, scan = 0;
  while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xff) {
    const uint8_t marker = uint8_t(jpeg[at + 1]);
    const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
    if (marker == 0xc0 || marker == 0xc2) jpeg.replace(at + 5, 4, Be16(height) + Be16(width));
    if (marker == 0xda) {
      scan = at;
      break;
    }
    at += 2 + length;
  }
  if (scan == 0) return "";
  const size_t next_scan = jpeg.find("\xff\xda", scan + 2);
  return jpeg.substr(0, next_scan != std::string::npos ? next_scan : scan + 64);
}

std::string GifClaiming(unsigned width, unsigned height) {
  // The screen, a two-colour table, and one 1x1 image of colour 0.
  return "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\0\0", 3) +
         std::string("\0\0\0\xff\xff\xff", 6) + "\x2c" + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
         std::string("\0\x02\x02\x44\x01\x00;", 7);
}

std::string BmpClaiming(int32_t width, int32_t height, int bits, int compression) {
  const std::string info = Le32(40) + Le32(uint32_t(width)) + Le32(uint32_t(height)) + Le16(1) +
                           Le16(bits) + Le32(compression) + Le32(0) + Le32(2835) + Le32(2835) +
                           Le32(bits <= 8 ? 2 : 0) + Le32(0);
  const std::string table = bits <= 8 ? std::string("\0\0\0\0\xff\xff\xff\0", 8) : "";
  const uint32_t pixels_at = uint32_t(14 + info.size() + table.size());
  // RLE8: a run of one pixel, then the end of the picture.
  const std::string data = compression == 1 ? std::string("\x01\x01\x00\x01", 4) : "\0\0\0\0";
  return "BM" + Le32(uint32_t(pixels_at + data.size())) + Le32(0) + Le32(pixels_at) + info + table +
         data;
}

std::string TgaClaiming(unsigned width, unsigned height, bool rle) {
  return std::string("\0\0", 2) + char(rle ? 10 : 2) + std::string(9, '\0') + Le16(width) +
         Le16(height) + "\x20\x20" + (rle ? std::string("\x80\0\0\xff", 4) : std::string(4, '\0'));
}

bool AddressLimitsWork() {
#if defined(__SANITIZE_ADDRESS__)
  return false;  // AddressSanitizer reserves terabytes of address space
#else
  return std::string(PRINTER_PROGRAM_RUNNER).empty() && std::filesystem::exists("/usr/bin/prlimit");
#endif
}

std::string OverDefault(const std::string& claim, uint64_t pixels) {
  return "refused: the picture is too large to load (more than 178956970 pixels: the file says " +
         claim + "; KESTOVAR_PICTURE_MAX_PIXELS=" + std::to_string(pixels) + " allows it)";
}
std::string OverHardLimit(const std::string& claim) {
  return "refused: the picture is too large to load (more than 268435456 pixels: the file says " +
         claim + ")";
}

// Each file is a few kilobytes at most; a reader that allocated for its claim
// before it looked at the claim would run out of the address space allowed
// (and take seconds to gigabytes without the limit).
TEST(PictureBounds, TinyFilesClaimingHugePicturesAreRefusedAtTheirHeader) {
  const TempFolder temp;
  const uint64_t side16k = uint64_t{16384} * 16384;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {temp.Write("rgba.png", PngHeader(16384, 16384, 8, 6, 0) +
                                  PngChunk("IDAT", Compressed(std::string(64, '\0'))) +
                                  PngChunk("IEND", "")),
       OverDefault("16384x16384", side16k)},
      {temp.Write("interlaced16.png", PngHeader(20000, 10000, 16, 0, 1) +
                                          PngChunk("IDAT", Compressed(std::string(64, '\0')))),
       OverDefault("20000x10000", 200000000)},
      {temp.Write("baseline.jpeg", JpegClaiming("video-001.jpeg", 16000, 16000)),
       OverDefault("16000x16000", 256000000)},
      {temp.Write("progressive.jpeg", JpegClaiming("video-001.progressive.jpeg", 16000, 16000)),
       OverDefault("16000x16000", 256000000)},
      {temp.Write("progressive-max.jpeg", JpegClaiming("video-001.progressive.jpeg", 65500, 65500)),
       OverHardLimit("65500x65500")},
      {temp.Write("grey-progressive.jpeg",
                  JpegClaiming("video-005.gray.q50.progressive.jpeg", 65500, 65500)),
       OverHardLimit("65500x65500")},
      {temp.Write("dc-first-progressive.jpeg",
                  JpegClaiming("video-001.separate.dc.progression.progressive.jpeg", 16000, 16000)),
       OverDefault("16000x16000", 256000000)},
      {temp.Write("screen.gif", GifClaiming(16384, 16384)), OverDefault("16384x16384", side16k)},
      {temp.Write("rle8.bmp", BmpClaiming(16384, 16384, 8, 1)),
       OverDefault("16384x16384", side16k)},
      {temp.Write("top-down.bmp", BmpClaiming(16384, -16384, 24, 0)),
       OverDefault("16384x16384", side16k)},
      {temp.Write("rle.tga", TgaClaiming(16384, 16384, true)), OverDefault("16384x16384", side16k)},
      {temp.Write("plain.tga", TgaClaiming(65535, 65535, false)), OverHardLimit("65535x65535")},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) files.push_back(c.first);
  ProgramOptions options = ProgramOptions().Within(60);
  // The host itself, its libraries and Lua need about 100 MB of address
  // space; every claim here needs over 700 MB to decode.
  if (AddressLimitsWork()) options.Under({"/usr/bin/prlimit", "--as=" + std::to_string(400 << 20)});
  const Loads loads = LoadEach(files, options);
  ASSERT_TRUE(loads.run.EndedCleanly()) << loads.run.Summary();
  ASSERT_EQ(loads.lines.size(), cases.size()) << loads.run.Summary();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(loads.lines[i], cases[i].second) << cases[i].first;
}

TEST(PictureBounds, TheSettingMovesThePixelLimitUpToTheHardOne) {
  // 150x103 pixels.
  const std::string picture = kGoImages + "testdata/video-001.png";
  const std::string jpeg = kGoImages + "testdata/video-001.jpeg";
  const struct {
    std::string setting;
    std::string picture, jpeg;
  } cases[] = {
      {"15450", "150 103", "150 103"},
      {"15449",
       "refused: the picture is too large to load (more than 15449 pixels: the file says "
       "150x103; KESTOVAR_PICTURE_MAX_PIXELS=15450 allows it)",
       "refused: the picture is too large to load (more than 15449 pixels: the file says "
       "150x103; KESTOVAR_PICTURE_MAX_PIXELS=15450 allows it)"},
      {"268435456", "150 103", "150 103"},
      {"", "150 103", "150 103"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("KESTOVAR_PICTURE_MAX_PIXELS=" + c.setting);
    const Loads loads = LoadEach(
        {picture, jpeg}, ProgramOptions().With({"KESTOVAR_PICTURE_MAX_PIXELS=" + c.setting}));
    ASSERT_EQ(loads.lines.size(), 2u) << loads.run.Summary();
    EXPECT_EQ(loads.lines[0].substr(0, c.picture.size()), c.picture);
    EXPECT_EQ(loads.lines[1].substr(0, c.jpeg.size()), c.jpeg);
  }
  // A setting that is no such number (or past the hard limit) is not used,
  // and a refusal says so.
  const TempFolder temp;
  const std::string gif = temp.Write("screen.gif", GifClaiming(16384, 16384));
  for (const std::string setting : {"lots", "268435457", "-5", "0"}) {
    SCOPED_TRACE(setting);
    const Loads loads =
        LoadEach({picture, gif}, ProgramOptions().With({"KESTOVAR_PICTURE_MAX_PIXELS=" + setting}));
    ASSERT_EQ(loads.lines.size(), 2u) << loads.run.Summary();
    EXPECT_EQ(loads.lines[0].substr(0, 7), "150 103");
    EXPECT_EQ(loads.lines[1],
              "refused: the picture is too large to load (more than 178956970 pixels: the file "
              "says 16384x16384; KESTOVAR_PICTURE_MAX_PIXELS is not a whole number from 1 to "
              "268435456)");
  }
}

// A 1x1 PNG whose text chunks inflate to 3 GB: loaded at the cost of its
// 3 MB, as is one whose ICC profile inflates to 256 MB (the profile
// is dropped, as libpng drops a damaged one).
TEST(PictureBounds, TextAndProfilesAreNotInflatedForNothing) {
  const TempFolder temp;
  const std::string pixel = PngChunk("IDAT", Compressed(std::string("\0\x10\x20\x30", 4)));
  const std::string text = Compressed(std::string(7900000, 'a'));
  std::string texts;
  for (int i = 0; i < 400; ++i) texts += PngChunk("zTXt", "Comment" + std::string(2, '\0') + text);
  const std::string itxt =
      PngChunk("iTXt", "Comment" + std::string("\0\x01\0", 3) + std::string("\0\0", 2) + text);
  const std::string text_bomb = temp.Write(
      "text.png", PngHeader(1, 1, 8, 2, 0) + texts + pixel + itxt + PngChunk("IEND", ""));
  const std::string profile_bomb = temp.Write(
      "profile.png",
      PngHeader(1, 1, 8, 2, 0) +
          PngChunk("iCCP", "bomb" + std::string(2, '\0') + Compressed(std::string(1 << 28, '\0'))) +
          pixel + PngChunk("IEND", ""));
  const Loads loads = LoadEach({text_bomb, profile_bomb}, ProgramOptions().Within(120));
  ASSERT_EQ(loads.lines.size(), 2u) << loads.run.Summary();
  for (const std::string& line : loads.lines) {
    unsigned w = 0, h = 0, peak_kb = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %u %u", &w, &h, &peak_kb), 3) << line;
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    // The host with its libraries takes tens of MB (more under the sanitizers).
    EXPECT_LT(peak_kb, 400u * 1024) << line;
  }
}

// Only regular files are read: a pipe with no writer, a device that never
// ends and a folder are refused at once, and so is a file past 1 GiB.
TEST(PictureBounds, OnlyRegularFilesUpToOneGibAreRead) {
  const TempFolder temp;
  const std::string pipe = temp.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = temp.Write("huge.png", "");
  ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 30) + 1), 0);  // sparse: no disk is used
  const Loads loads =
      LoadEach({pipe, "/dev/zero", "/dev/urandom", temp.Path(), huge}, ProgramOptions().Within(30));
  ASSERT_FALSE(loads.run.timed_out) << "a pipe or a device was waited on or read";
  EXPECT_EQ(loads.lines, (std::vector<std::string>{
                             "refused: it is a pipe, not a picture file",
                             "refused: it is a device, not a picture file",
                             "refused: it is a device, not a picture file",
                             "refused: it is a folder, not a picture file",
                             "refused: the file is larger than a picture can be (over 1 GiB)",
                         }))
      << loads.run.Summary();
}

}  // namespace
}  // namespace host_test
