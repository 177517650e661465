// Text from outside (a file name, a setting, a peer's answer) made fit for
// one line on stderr: nothing in it can move the cursor, ring, or start a
// terminal's escape sequence, it cannot run on for pages, and secrets are
// left out.
#ifndef LINUX_TERMINAL_SHOWN_TEXT_H
#define LINUX_TERMINAL_SHOWN_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace terminal {

// Names and peers' texts are cut to this many bytes in a message.
constexpr std::size_t kShownTextBytes = 300;

// `text` with valid UTF-8 kept and control characters (C0, DEL, C1) and
// bytes that are not UTF-8 written as \n, \t, \r or \xHH, so that it is one
// line and cannot steer a terminal; at most `limit` bytes of `text` are
// shown, never a split character, then "... (N bytes)" says how long it
// was. What it gives back is its own result again, so a whole line may be
// shown again after its parts were.
std::string ShownText(std::string_view text, std::size_t limit = kShownTextBytes);

// `text` with every occurrence of `secret` as "***"; `text` itself when
// `secret` is empty.
std::string WithoutSecret(std::string_view text, std::string_view secret);

// How many characters `text` (UTF-8) shows as: one a code point.
std::size_t ShownWidth(std::string_view text);

// The first `width` characters of `text` (UTF-8), never a split character.
std::string_view FirstCharacters(std::string_view text, std::size_t width);

}  // namespace terminal

#endif
