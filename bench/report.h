// The run's figures as a table a person reads, and as JSON for later runs
// to be compared with.
#ifndef BENCH_REPORT_H
#define BENCH_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "bench/results.h"
#include "bench/targets.h"

namespace bench {

void PrintTables(std::FILE* out, const BenchResults& results);
void PrintTargets(std::FILE* out, const std::vector<TargetCheck>& targets);

// False when the file could not be written.
bool WriteJson(const std::string& path, const BenchResults& results,
               const std::vector<TargetCheck>& targets);

}  // namespace bench

#endif
