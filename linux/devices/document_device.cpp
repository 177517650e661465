#include "linux/devices/document_device.h"

#include <cstdio>

namespace devices {

void ReportLine(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace devices
