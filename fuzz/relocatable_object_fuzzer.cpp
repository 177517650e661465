// The loader of the target's relocatable PowerPC objects on arbitrary
// bytes: reading and checking, then laying out and relocating what it
// accepted, must stay inside the file and the image, and each refusal is
// one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/plugin_loading/relocatable_object.h"

namespace {

// A refusal is one line of text without control characters.
bool OneLine(const std::string& reason) {
  if (reason.empty()) return false;
  for (const char c : reason) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> file(data, data + size);
  host::RelocatableObject object;
  std::string reason;
  if (!object.Read(file.data(), file.size(), 4096, &reason)) {
    if (!OneLine(reason)) std::abort();
    return 0;
  }
  std::vector<unsigned char> image(object.ImageSize());
  if (!object.Relocate(image.data(), 0x10000000, &reason) &&
      reason.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
