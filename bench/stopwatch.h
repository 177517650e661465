// Clocks for the timed regions: wall-clock seconds (what the benchmark
// reports), and the process's CPU seconds and minor page faults, which a
// busy machine disturbs less.
#ifndef BENCH_STOPWATCH_H
#define BENCH_STOPWATCH_H

#include <sys/resource.h>
#include <time.h>

namespace bench {

inline double NowSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double CpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt);
}

}  // namespace bench

#endif
