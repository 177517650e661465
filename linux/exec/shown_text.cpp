/*
 * Makes foreign text fit for a one-line message by walking it one UTF-8 character at a time,
 * copying what is printable and escaping the rest. WithoutSecret is a separate pass that masks a
 * known string.
 */
#include "linux/exec/shown_text.h"

namespace exec_layer {
namespace {

// The length of the UTF-8 character at text[i], or 0 when it is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would lie past the last
  // code point, so they count as no character.
  const std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t limit) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  std::size_t i = 0;
  while (i < text.size() && i < limit) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length > 1) {
      // A character is never split at the limit: with limit 4, a three-byte character starting at
      // 2 is left out whole.
      if (i + length > limit) break;
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    if (length == 1 && c >= 0x20 && c != 0x7F) {
      shown += static_cast<char>(c);
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += "\\x";
      // One digit per half byte: 0x1B becomes \x1B.
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    }
  }
  if (i < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

std::string WithoutSecret(std::string_view text, std::string_view secret) {
  std::string out(text);
  if (secret.empty()) return out;
  // Searching resumes after the three asterisks just written, so a secret that itself consists of
  // asterisks cannot match its own replacement forever.
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3)) {
    out.replace(at, secret.size(), "***");
  }
  return out;
}

}  // namespace exec_layer
