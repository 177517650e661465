// libFuzzer target: the BMP reader: every header size, bit masks, colour
// tables, RLE.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadBmp, data, size);
  return 0;
}
