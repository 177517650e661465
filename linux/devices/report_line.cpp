#include "linux/devices/report_line.h"

#include <cstdio>
#include <limits>

#include "linux/exec/shown_text.h"

namespace devices {

void ReportLine(const std::string& line) {
  const std::string text =
      exec_layer::ShownText(line, std::numeric_limits<std::size_t>::max()) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace devices
