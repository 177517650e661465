#include "tests/frame/loaded_image.h"

#include <link.h>

#include <cstdint>
#include <vector>

namespace test_support_frame {
namespace {

struct Range {
  const unsigned char* start;
  size_t size;
};

int CollectProgramSegments(dl_phdr_info* info, size_t, void* data) {
  // The program itself comes first and has no name.
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 1;
  auto* ranges = static_cast<std::vector<Range>*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0) continue;
    ranges->push_back({reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                       segment.p_memsz});
  }
  return 1;
}

// The scan passes over every object of the program, and the space between
// them: it must not be taken for an overflow of any one of them.
__attribute__((no_sanitize("address"))) bool StartsWith(const unsigned char* at, const char* prefix,
                                                        size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (at[i] != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

}  // namespace

void FindInLoadedProgram(const char* prefix, size_t length, size_t step,
                         const std::function<void(const unsigned char*)>& visit) {
  std::vector<Range> ranges;
  dl_iterate_phdr(&CollectProgramSegments, &ranges);
  for (const Range& range : ranges) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(range.start);
    uintptr_t at = (begin + step - 1) / step * step;
    for (; at + length <= begin + range.size; at += step) {
      const auto* address = reinterpret_cast<const unsigned char*>(at);
      if (StartsWith(address, prefix, length)) visit(address);
    }
  }
}

}  // namespace test_support_frame
