// Text from settings, names and peers as one line may show it: what is not
// printable escaped, long texts cut, secrets left out.
#ifndef LINUX_DEVICES_SHOWN_TEXT_H
#define LINUX_DEVICES_SHOWN_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace devices {

// Names and peers' texts are cut to this many bytes in a message.
constexpr std::size_t kShownTextBytes = 300;

// `text` with control characters, DEL and bytes that are not UTF-8 written
// as \n, \t, \r or \xHH, and a backslash as \\; at most `limit` bytes of
// `text` are shown, then "... (N bytes)" says how long it was.
std::string ShownText(std::string_view text, std::size_t limit = kShownTextBytes);

// `text` with every occurrence of `secret` as "***"; `text` itself when
// `secret` is empty.
std::string WithoutSecret(std::string_view text, std::string_view secret);

}  // namespace devices

#endif
