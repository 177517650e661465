/*
 * Joins named figures in the map's key order: b = 2 and a = 1.5 give "a=1.5 b=2".
 */
#include "bench/measurement.h"

#include <cstdio>

namespace bench {

std::string FormatMeasurementLine(const std::map<std::string, double>& values) {
  std::string line;
  char number[64];
  for (const auto& [name, value] : values) {
    std::snprintf(number, sizeof number, "%.9g", value);
    if (!line.empty()) line += ' ';
    line += name + "=" + number;
  }
  return line;
}

}  // namespace bench
