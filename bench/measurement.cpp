#include "bench/measurement.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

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

Measurement ParseMeasurementLine(const std::string& line) {
  Measurement measurement;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    measurement.values[word.substr(0, equals)] = std::strtod(word.c_str() + equals + 1, nullptr);
  }
  measurement.ok = measurement.values.count("seconds") != 0;
  if (!measurement.ok) measurement.failure = "no figures in \"" + line + "\"";
  return measurement;
}

}  // namespace bench
