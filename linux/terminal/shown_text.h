// Text from outside (a file name, a setting, a peer's answer) made fit for
// one line on stderr: nothing in it can move the cursor, ring, or start a
// terminal's escape sequence, and it cannot run on for pages.
#ifndef LINUX_TERMINAL_SHOWN_TEXT_H
#define LINUX_TERMINAL_SHOWN_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace terminal {

// `text` with valid UTF-8 kept, control characters (C0, DEL, C1) and bytes
// that are not UTF-8 written as \xNN, and a backslash as \\. Past
// `max_bytes` of output it is cut at a whole character and ends in "...".
std::string ShownText(std::string_view text, std::size_t max_bytes = 200);

// How many characters `text` (UTF-8) shows as: one a code point.
std::size_t ShownWidth(std::string_view text);

// The first `width` characters of `text` (UTF-8), never a split character.
std::string_view FirstCharacters(std::string_view text, std::size_t width);

}  // namespace terminal

#endif
