// Text from settings, names and peers as a line on stderr may show it: what is not
// printable escaped, long texts cut, secrets left out.
#ifndef LINUX_EXEC_SHOWN_TEXT_H
#define LINUX_EXEC_SHOWN_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace exec_layer {

// Names and peers' texts are cut to this many bytes in a message.
constexpr std::size_t kShownTextBytes = 300;

// `text` with control characters, DEL and bytes that are not UTF-8 written
// as \n, \t, \r or \xHH, so that it is one line and cannot steer a
// terminal; at most `limit` bytes of `text` are shown, then "... (N bytes)"
// says how long it was. What it gives back is its own result again.
std::string ShownText(std::string_view text, std::size_t limit = kShownTextBytes);

// `text` with every occurrence of `secret` as "***"; `text` itself when
// `secret` is empty.
std::string WithoutSecret(std::string_view text, std::string_view secret);

}  // namespace exec_layer

#endif
