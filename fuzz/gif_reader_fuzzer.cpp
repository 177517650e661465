// libFuzzer target: the GIF reader (giflib): frames, colour tables,
// transparency.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadGif, data, size);
  return 0;
}
