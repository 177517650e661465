/*
 * Makes text fit to show and measures it by code points. ShownText walks the bytes and asks
 * CharacterLength at each position whether a whole printable character starts there; whatever does
 * not is escaped one byte at a time. ShownWidth and FirstCharacters do not validate: they count
 * the bytes that are not UTF-8 continuation bytes, which matches code points only in valid text.
 */
#include "linux/terminal/shown_text.h"

namespace terminal {
namespace {

// The length of the valid UTF-8 character at text[at] that is no control
// character, or 0.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 0;
  // C0 and C1 could only start overlong forms, and a stray continuation byte starts nothing, so
  // both give 0.
  const std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  if (length > 2) {
    // Overlong forms, surrogates and code points past U+10FFFF.
    const auto c1 = static_cast<unsigned char>(text[at + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90)) {
      return 0;
    }
  }
  // C1 controls (U+0080-U+009F) are control characters too.
  if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
  return length;
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t limit) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  std::size_t at = 0;
  while (at < text.size() && at < limit) {
    const std::size_t length = CharacterLength(text, at);
    if (length > 0) {
      // The limit counts bytes of the input: at 3 with limit 4, a two-byte character is left out
      // whole.
      if (at + length > limit) break;
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    // Only one byte is consumed, so a broken sequence cannot swallow what follows: E2 41 gives
    // \xE2, then A.
    const auto c = static_cast<unsigned char>(text[at++]);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  if (at < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

std::string WithoutSecret(std::string_view text, std::string_view secret) {
  std::string out(text);
  // An empty secret would match at every position and the loop would never end.
  if (secret.empty()) return out;
  // The search resumes past the three asterisks, so a secret of "*" does not match its own
  // replacement.
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3)) {
    out.replace(at, secret.size(), "***");
  }
  return out;
}

std::size_t ShownWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

std::string_view FirstCharacters(std::string_view text, std::size_t width) {
  std::size_t at = 0;
  for (std::size_t shown = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // Stops at the lead byte after the last wanted character, which keeps that character's
    // continuation bytes.
    if (shown++ == width) break;
  }
  return text.substr(0, at);
}

}  // namespace terminal
