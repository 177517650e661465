#include "linux/terminal/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "linux/terminal/status_line.h"

namespace terminal {
namespace {

TEST(ShownTextTest, KeepsTextAndEscapesWhatATerminalWouldObey) {
  const struct {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"holiday photo.jpg", 200, "holiday photo.jpg"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8", 200,
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8"},
      {"a\x1b[2Jb\r\n\t\x7F", 200, "a\\x1B[2Jb\\r\\n\\t\\x7F"},
      {"c1 \xC2\x9B"
       "31m",
       200, "c1 \\xC2\\x9B31m"},
      {"bad \xFF\xC3 end", 200, "bad \\xFF\\xC3 end"},
      // A backslash stays as it is, so that showing a shown text again
      // changes nothing.
      {"back\\slash \\x1B", 200, "back\\slash \\x1B"},
      // Overlong forms, surrogates and code points past U+10FFFF are no
      // characters.
      {"\xC0\xAF \xE0\x80\xAF \xED\xA0\x80 \xF4\x90\x80\x80", 200,
       "\\xC0\\xAF \\xE0\\x80\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
      {std::string(300, 'x'), 10, std::string(10, 'x') + "... (300 bytes)"},
      // A character that would cross the limit is left out whole.
      {"abcdefghi\xC3\xA9", 10, "abcdefghi... (11 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string shown = ShownText(c.in, c.max);
    EXPECT_EQ(shown, c.out);
    EXPECT_EQ(ShownText(shown, shown.size()), shown) << "showing it again changes it";
  }
}

TEST(ShownTextTest, CountsAndCutsWholeCharacters) {
  const std::string text = "\xC3\xA9t\xC3\xA9 ok";
  EXPECT_EQ(ShownWidth(text), 6u);
  EXPECT_EQ(FirstCharacters(text, 3), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(FirstCharacters(text, 0), "");
  EXPECT_EQ(FirstCharacters(text, 99), text);
}

TEST(ShownTextTest, SizesAndTimesAsTheStatusLineShowsThem) {
  EXPECT_EQ(ShownBytes(512), "512 B");
  EXPECT_EQ(ShownBytes(640 * 1024), "640 KiB");
  EXPECT_EQ(ShownBytes(9646899), "9.2 MiB");
  EXPECT_EQ(ShownBytes(3ull << 30), "3.0 GiB");
  EXPECT_EQ(ShownSeconds(std::chrono::milliseconds(4900)), "4 s");
  EXPECT_EQ(ShownSeconds(std::chrono::seconds(65)), "1 min 05 s");
}

}  // namespace
}  // namespace terminal
