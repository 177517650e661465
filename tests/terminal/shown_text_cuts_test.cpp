// What the layers here show of outside text: one line, nothing that steers a
// terminal, long texts cut, secrets left out.
#include <gtest/gtest.h>

#include <string>

#include "linux/terminal/shown_text.h"

namespace {

using terminal::ShownText;
using terminal::WithoutSecret;

TEST(ShownTextTest, EscapesWhatIsNotPrintableAndCutsLongTexts) {
  const struct {
    std::string in;
    std::size_t limit;
    std::string out;
  } cases[] = {
      {"store2", 300, "store2"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", 300, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"},
      {"a\nforged line", 300, "a\\nforged line"},
      {"tab\tcr\r", 300, "tab\\tcr\\r"},
      {"\x1B[2Jclear", 300, "\\x1B[2Jclear"},
      {std::string("nul\0byte", 8), 300, "nul\\x00byte"},
      {"del\x7F", 300, "del\\x7F"},
      {"bad \xFF\xC3 end", 300, "bad \\xFF\\xC3 end"},
      {std::string(10 * 1024 * 1024, 'x'), 300, std::string(300, 'x') + "... (10485760 bytes)"},
      // A character that would cross the limit is left out whole.
      {"ab\xC3\xBC", 3, "ab... (4 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string shown = ShownText(c.in, c.limit);
    EXPECT_EQ(shown, c.out);
    EXPECT_EQ(ShownText(shown, shown.size()), shown) << "showing it again changes it";
  }
}

TEST(ShownTextTest, LeavesOutTheSecretWherever) {
  EXPECT_EQ(WithoutSecret("printer-uri ipp://u:pw@h/x not found; pw", "pw"),
            "printer-uri ipp://u:***@h/x not found; ***");
  EXPECT_EQ(WithoutSecret("nothing to hide", ""), "nothing to hide");
  EXPECT_EQ(WithoutSecret("aaaa", "aa"), "******");
}

}  // namespace
