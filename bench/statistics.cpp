/*
 * Summarises samples by their order, as minimum, median and maximum or as an interval around the
 * median. Both functions sort their own copy, so callers keep pair order.
 */
#include "bench/statistics.h"

#include <algorithm>
#include <cmath>

namespace bench {

Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  spread.min = values.front();
  spread.max = values.back();
  spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  spread.count = int(n);
  return spread;
}

Interval MedianInterval(std::vector<double> values) {
  Interval interval;
  if (values.empty()) return interval;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // 1-based rank k below the median and n + 1 - k above it.
  const double below = (double(n) - 1.96 * std::sqrt(double(n))) / 2.0;
  // For 11 values, (11 - 6.50) / 2 = 2.25 gives k = 2, so the interval runs from the 2nd smallest
  // to the 2nd largest.
  const size_t k = below < 1.0 ? 1 : size_t(below);
  interval.low = values[k - 1];
  interval.high = values[n - k];
  return interval;
}

}  // namespace bench
