#ifndef BENCH_STATISTICS_H
#define BENCH_STATISTICS_H

#include <vector>

namespace bench {

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
  int count = 0;
};

// Of an empty list: all zero, count 0. The median of an even count is the
// mean of the middle two.
Spread SpreadOf(std::vector<double> values);

// About 95% sure to hold the true median: the order statistics either side of
// the sample's median that a binomial count puts there (the normal
// approximation, n/2 -+ 0.98 sqrt(n)). Of fewer than 6 values, their range.
struct Interval {
  double low = 0;
  double high = 0;
};
Interval MedianInterval(std::vector<double> values);

}  // namespace bench

#endif
