// libFuzzer target: the HEIF or AVIF reader over any bytes, held to the
// rules every picture reader keeps, and its decoding child sound.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

// dav1d, through libheif 1.15's plugin, keeps a small block of a picture
// it failed to decode (libheif's issue 1753, open): not this reader's
// leak, and it would stop every run at the first such input.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* refusal = fuzz::ReadUnderRules(host::ReadHeif, data, size);
  // The child that decodes ends with a code only when a sanitizer
  // reported something in it (its report is on stderr).
  if (refusal != nullptr && std::strstr(refusal, "ended with code") != nullptr)
    fuzz::Broken("the decoding child is sound", refusal);
  return 0;
}
