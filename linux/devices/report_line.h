// The one way the devices here say something: a line on stderr.
#ifndef LINUX_DEVICES_REPORT_LINE_H
#define LINUX_DEVICES_REPORT_LINE_H

#include <string>

namespace devices {

// Writes `line` and a line end to stderr in one write, so that the lines of
// processes sharing stderr never mix, above the status line of long work
// when a terminal shows one (terminal::WriteLine). Control characters in
// `line` are escaped (terminal::ShownText): whatever a line took from
// outside, it stays one line.
void ReportLine(const std::string& line);

}  // namespace devices

#endif
