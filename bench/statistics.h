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

}  // namespace bench

#endif
