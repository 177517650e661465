// The host's picture module: PNG round trips, the other formats it reads,
// and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

// Lua helpers every picture script starts with.
const char kHelpers[] = R"(
local function hex(s) return (s:gsub('.', function(c) return string.format('%02X', c:byte()) end)) end
local function write(path, bytes) local f = assert(io.open(path, 'wb')) f:write(bytes) f:close() end
local function message(f, ...) local ok, e = pcall(f, ...) return ok and 'no error' or (e:gsub('^[^:]*:%d+: ', '')) end
)";

// The helpers and the body are joined into one chunk, so the body can use the helpers' locals.
// `message` strips a leading "name:line: " from an error, which keeps the expected texts free of
// script positions, and gives "no error" when the call succeeds.
ProgramRun RunPictureScript(const std::string& body,
                            const std::vector<std::string>& arguments = {}) {
  return RunScript(kHelpers + body, arguments);
}

// Each pixel is alpha first, and the modulo by a + 1 keeps every colour no greater than its alpha,
// as premultiplied pixels must be. For i = 3 alpha is 128 and the colours are 111, 15 and 126; for
// i = 1 alpha is 0, which forces all colours to 0, the only value that transparent pixels can
// regain after loading.
TEST(Picture, SavesAndLoadsAPngWithAlphaUnchanged) {
  // Every premultiplied pixel survives the trip through straight colour.
  const ProgramRun outcome = RunPictureScript(R"(
local width, height = 7, 5
local bytes = {}
for i = 0, width * height - 1 do
  local a = ({255, 0, 1, 128, 200, 77, 254})[i % 7 + 1]
  bytes[#bytes + 1] = string.char(a, (i * 37) % (a + 1), (i * 91) % (a + 1), (a * i) % (a + 1))
end
local pixels = table.concat(bytes)
assert(picture.Save('out.png', pixels, width, height) == true)
local f = assert(io.open('out.png', 'rb')) local head = f:read(8) f:close()
local loaded, w, h = picture.Load('out.png')
print(head == '\137PNG\r\n\26\n', loaded == pixels, w, h, math.type(w))
)");
  EXPECT_EQ(outcome.err, "");
  // The last field pins the width as a Lua integer.
  EXPECT_EQ(outcome.out, "true\ttrue\t7\t5\tinteger\n");
}

// The first three formats are built byte by byte so that their pixels can be compared exactly.
// JPEG is lossy, so its corners may differ by up to 23 in each colour, while alpha must be exactly
// 255.
TEST(Picture, LoadsBmpTgaGifAndJpeg) {
  const ProgramRun outcome = RunPictureScript(R"(
-- 2x2, 24 bits, rows bottom up and padded to 4 bytes: red green / blue white
write('p.bmp', 'BM' .. string.pack('<I4I2I2I4', 70, 0, 0, 54) ..
  string.pack('<I4i4i4I2I2I4I4i4i4I4I4', 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0) ..
  '\255\0\0' .. '\255\255\255' .. '\0\0' .. '\0\0\255' .. '\0\255\0' .. '\0\0')
-- 2x1, 32 bits, top-left origin: half transparent red, fully transparent red
-- 2x1, 32 bits with a 40-byte header (BI_RGB): the fourth byte is unused, not alpha
write('p32.bmp', 'BM' .. string.pack('<I4I2I2I4', 62, 0, 0, 54) ..
  string.pack('<I4i4i4I2I2I4I4i4i4I4I4', 40, 2, 1, 1, 32, 0, 8, 2835, 2835, 0, 0) ..
  '\0\0\255\0' .. '\255\0\0\7')
write('p.tga', string.pack('<BBBI2I2BI2I2I2I2BB', 0, 0, 2, 0, 0, 0, 0, 0, 2, 1, 32, 0x28) ..
  '\0\0\255\128' .. '\0\0\255\0')
-- 2x1, two colours, the second transparent
write('p.gif', 'GIF89a' .. string.pack('<I2I2BBB', 2, 1, 0x80, 0, 0) .. '\255\0\0\0\0\255' ..
  '\33\249\4\1\0\0\1\0' .. '\44' .. string.pack('<I2I2I2I2B', 0, 0, 2, 1, 0) ..
  '\2\2\68\10\0' .. '\59')
for _, name in ipairs({'p.bmp', 'p32.bmp', 'p.tga', 'p.gif'}) do
  local pixels, w, h = picture.Load(name)
  print(name, w, h, hex(pixels))
end
local pixels, w, h = picture.Load(arg[1])  -- 16x16, red over blue
local function near(x, y, a, r, g, b)
  local at = (y * w + x) * 4 + 1
  local pa, pr, pg, pb = pixels:byte(at, at + 3)
  return pa == a and math.abs(pr - r) < 24 and math.abs(pg - g) < 24 and math.abs(pb - b) < 24
end
print('jpg', w, h, near(0, 0, 255, 255, 0, 0), near(15, 15, 255, 0, 0, 255))
)",
                                              {PICTURE_FIXTURES_DIR "/red-over-blue.jpg"});
  EXPECT_EQ(outcome.err, "");
  // Pixels print as ARGB. The first BMP stores blue and white first, but its rows run bottom up,
  // so red and green lead here. In the TGA, red 255 at alpha 128 premultiplies to 255 * 128 / 255
  // = 128, hence 80800000; the fully transparent red loses its colour and becomes zeros, as does
  // the transparent GIF pixel.
  EXPECT_EQ(outcome.out,
            "p.bmp\t2\t2\tFFFF0000FF00FF00FF0000FFFFFFFFFF\n"
            "p32.bmp\t2\t1\tFFFF0000FF0000FF\n"
            "p.tga\t2\t1\t8080000000000000\n"
            "p.gif\t2\t1\tFFFF000000000000\n"
            "jpg\t16\t16\ttrue\ttrue\n");
}

// Each call is wrong in one way. The zero-width save passes an empty string, which is just the 0
// bytes that 0x1 pixels need, so only a check of the width itself can refuse it. For the huge one,
// 2^40 * 2^40 * 4 wraps to 0 in 64 bits and would also match the empty string, so the limit has to
// hold without trusting that product.
TEST(Picture, ReportsTheFileAndTheReason) {
  const ProgramRun outcome = RunPictureScript(R"(
write('text.png', 'This is not a picture at all.\n')
write('cut.png', '\137PNG\r\n\26\n\0\0\0\13IHDR\0\0')
print(message(picture.Load, 'missing.png'))
print(message(picture.Load, 'text.png'))
print(message(picture.Load, 'cut.png'))
print(message(picture.Load, {}))
print(message(picture.Save, 'short.png', 'abc', 2, 2))
print(message(picture.Save, 'zero.png', '', 0, 1))
print(message(picture.Save, 'huge.png', '', 1 << 40, 1 << 40))
print(message(picture.Save, 'no-such-folder/x.png', string.rep('\255', 4), 1, 1))
)");
  EXPECT_EQ(outcome.err, "");
  // One line for each call, in script order. The short save needs 2 * 2 * 4 = 16 bytes.
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{
                "picture.Load: cannot read 'missing.png': No such file or directory",
                "picture.Load: cannot read 'text.png': not a picture in a format this host reads "
                "(PNG, JPEG, GIF, BMP, TGA, TIFF, WebP, HEIF, AVIF)",
                "picture.Load: cannot read 'cut.png': the PNG file ends too early",
                "bad argument #1 to 'picture.Load' (string expected, got table)",
                "bad argument #2 to 'picture.Save' (16 bytes needed for 2x2 pixels, got 3)",
                "bad argument #3 to 'picture.Save' (width must be positive)",
                "bad argument #3 to 'picture.Save' (picture too large to save)",
                "picture.Save: cannot write the PNG file 'no-such-folder/x.png': No such file or "
                "directory",
            }));
}

}  // namespace
}  // namespace host_test
