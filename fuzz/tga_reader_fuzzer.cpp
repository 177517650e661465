// libFuzzer target: the TGA reader: colour maps, RLE, every corner of
// origin.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadTga, data, size);
  return 0;
}
