// libFuzzer target: the JPEG reader (libjpeg-turbo): markers, EXIF
// orientation, ICC profiles, progressive and CMYK files.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_reader_rules.h"
#include "linux/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadUnderRules(host::ReadJpeg, data, size);
  return 0;
}
