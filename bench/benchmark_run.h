// The whole benchmark: every picture at every size, each measurement in a
// child process of its own, one at a time; then the table, the targets and
// the JSON.
#ifndef BENCH_BENCHMARK_RUN_H
#define BENCH_BENCHMARK_RUN_H

#include <string>
#include <vector>

#include "bench/results.h"
#include "bench/test_picture.h"

namespace bench {

struct BenchOptions {
  std::string self;         // this program, re-executed for each measurement
  std::string plugin_file;  // printer.ksp
  std::string policy_dir;   // holds the benchmark's ImageMagick policy.xml
  std::string json_file;
  std::string work_dir;  // for the PNGs and the tools' PDFs; empty: a new one in /tmp
  bool tools = true;
  std::vector<PictureSize> sizes;
  std::vector<PictureKind> kinds;
  RunSettings settings;  // repetitions, and how the run was started
};

// 0 when every measurement succeeded (whether or not the targets were met).
int RunBenchmark(const BenchOptions& options);

}  // namespace bench

#endif
