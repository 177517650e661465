// libFuzzer target: the TIFF reader over any bytes, held to the rules
// every picture reader keeps.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadTiff, data, size);
  return 0;
}
