#include "linux/devices/report_line.h"

#include <limits>

#include "linux/terminal/shown_text.h"
#include "linux/terminal/status_line.h"

namespace devices {

void ReportLine(const std::string& line) {
  terminal::WriteLine(terminal::ShownText(line, std::numeric_limits<std::size_t>::max()));
}

}  // namespace devices
