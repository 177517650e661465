// The plugin-file check of shared objects on arbitrary bytes: it must give
// an answer for every file without reading outside it, and each refusal is
// one line without control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/plugin_loading/shared_object_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that AddressSanitizer sees a read past the end.
  const std::vector<unsigned char> file(data, data + size);
  const std::string reason = host::CheckSharedObjectBytes(file);
  for (const char c : reason) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  return 0;
}
