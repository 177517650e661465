// Outside text as the lines on stderr show it, and a printer URI split from
// its credentials: whatever the bytes, what is shown is one line with no
// control character, showing it again changes nothing, and no password is
// in the URI that is sent or shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "linux/devices/printer_uri.h"
#include "linux/terminal/shown_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = terminal::ShownText(text, 64);
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
  if (terminal::ShownText(shown, shown.size()) != shown) std::abort();

  // Credentials alone, so that no part of them can turn into the host or
  // the path of the URI.
  if (text.find_first_of("@/?#[]") != std::string_view::npos) return 0;
  const std::string uri = "ipp://" + std::string(text) + "@127.0.0.1/ipp/print";
  if (const auto split = devices::SplitPrinterUri(uri)) {
    // No user information at all in what is sent, the user alone in what
    // is shown.
    if (split->sent.find('@') != std::string::npos) std::abort();
    const std::size_t at = split->shown.find('@');
    if (at != std::string::npos && split->shown.substr(0, at).find(':', 6) != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
