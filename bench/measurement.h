// How a measuring process reports to bench/bench.py: named figures on one
// line of text ("seconds=1.25 peak_bytes=123 ...").
#ifndef BENCH_MEASUREMENT_H
#define BENCH_MEASUREMENT_H

#include <map>
#include <string>

namespace bench {

std::string FormatMeasurementLine(const std::map<std::string, double>& values);

}  // namespace bench

#endif
