// The targets a run is read against.
#ifndef BENCH_TARGETS_H
#define BENCH_TARGETS_H

#include <string>
#include <vector>

#include "bench/results.h"

namespace bench {

struct TargetCheck {
  std::string name;
  bool checked = false;  // false: the run lacks the figures (size or tool missing)
  bool met = false;
  std::string detail;  // the figures it was judged on
};

// Print / bare cairo <= 1.05 (median of the pairs) at every size from 1 MP
// up; Print at least 1.6 times as fast as convert and 3 times as fast as
// img2pdf at 12 MP (median of each tool run over the Print beside it);
// Print's peak memory at most the bare path's plus the document room at
// every size (fresh processes); Print's time (median of the 24/12 MP pairs)
// and peak memory at 24 MP within 10% of twice the 12 MP figure (scaled by
// the exact pixel counts).
std::vector<TargetCheck> CheckTargets(const BenchResults& results);

}  // namespace bench

#endif
