// One measurement, as a child process reports it to the benchmark: named
// figures on one line of text ("seconds=1.25 peak_bytes=123 ...").
#ifndef BENCH_MEASUREMENT_H
#define BENCH_MEASUREMENT_H

#include <map>
#include <string>

namespace bench {

struct Measurement {
  bool ok = false;
  std::string failure;                   // why not, when !ok
  std::map<std::string, double> values;  // "seconds", "peak_bytes", "output_bytes", ...

  double Value(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? 0.0 : found->second;
  }
};

std::string FormatMeasurementLine(const std::map<std::string, double>& values);
Measurement ParseMeasurementLine(const std::string& line);

}  // namespace bench

#endif
