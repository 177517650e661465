/*
 * Resets and reads the kernel's high-water mark through files under /proc/self; a reading covers
 * just one region if the reset comes right before it.
 */
#include "bench/peak_memory.h"

#include <cstdio>
#include <cstring>

namespace bench {

bool ResetPeakMemory() {
  // "5" in clear_refs resets the high-water mark to the current resident size.
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  // stdio buffers the write, so a refusal by the kernel may show only in fclose.
  return std::fclose(file) == 0 && written;
}

uint64_t PeakMemoryBytes() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      std::sscanf(line + 6, "%llu", &kilobytes);
      break;
    }
  }
  std::fclose(file);
  return uint64_t{kilobytes} * 1024u;
}

}  // namespace bench
