// Job option settings as printer.device reads them from the environment
// (lp's form, parsed by libcups), and any bytes made fit for a line on
// stderr: nothing shown may hold a control character or a split
// character, nor run past its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "linux/devices/job_options.h"
#include "linux/terminal/shown_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::size_t kBound = 64;
  const std::string shown = terminal::ShownText(bytes, kBound);
  // Each byte shown takes four at the most (\xHH), then the length.
  const std::string cut = "... (" + std::to_string(size) + " bytes)";
  if (shown.size() > 4 * kBound + cut.size()) __builtin_trap();
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) __builtin_trap();
  }
  // Cutting by characters keeps whole ones.
  const std::string_view first = terminal::FirstCharacters(shown, terminal::ShownWidth(shown) / 2);
  if (first.size() < shown.size() &&
      (static_cast<unsigned char>(shown[first.size()]) & 0xC0) == 0x80) {
    __builtin_trap();
  }

  // A setting holds no NUL: the environment ends it there.
  devices::JobOptions options;
  options.Add(bytes.substr(0, bytes.find('\0')), "KESTOVAR_PRINTER_OPTIONS");
  for (int i = 0; i < options.count(); ++i) {
    const char* name = options.options()[i].name;
    if (options.Find(name) == nullptr || options.OriginOf(name).empty()) __builtin_trap();
  }
  return 0;
}
