/*
 * Passes each report line on to the terminal's status-line writer.
 */
#include "linux/devices/document_device.h"

#include "linux/terminal/status_line.h"

namespace devices {

void ReportLine(const std::string& line) {
  terminal::WriteLine(line);
}

}  // namespace devices
