// What one benchmark run found, for the table, the targets and the JSON.
#ifndef BENCH_RESULTS_H
#define BENCH_RESULTS_H

#include <optional>
#include <string>
#include <vector>

#include "bench/measurement.h"
#include "bench/statistics.h"
#include "bench/test_picture.h"

namespace bench {

struct ToolRuns {
  std::string name;
  std::vector<Measurement> runs;  // seconds, peak_bytes, output_bytes
  std::string failure;            // set when it did not make a PDF
  std::string skipped;            // set when it was not run at this size, and why
  bool Usable() const { return failure.empty() && skipped.empty() && !runs.empty(); }
};

// One picture at one size.
struct PictureResult {
  PictureKind kind;
  PictureSize size;
  std::vector<Measurement> plugin;  // one a pair, in pair order
  std::vector<Measurement> bare;
  std::vector<double> ratios;  // plugin / bare seconds, one a pair
  std::vector<ToolRuns> tools;
};

struct MachineFacts {
  std::string cpu;
  int cores = 0;
  std::string cairo;
  std::string lua;
  std::vector<std::string> tool_notes;  // versions, how run, or why missing
  double load_at_start = 0;             // 1-minute load averages: other work disturbs the figures
  double load_at_end = 0;
};

struct RunSettings {
  int pairs = 7;
  int pairs_above_12mp = 5;
  int tool_runs = 3;
  int tool_runs_above_12mp = 1;
  double tool_seconds_a_size = 30;  // no further run of a tool once it would pass this
  double tool_skip_seconds = 60;    // a tool whose one run would take longer is not run
  std::string command;
};

struct BenchResults {
  MachineFacts machine;
  RunSettings settings;
  std::vector<PictureResult> pictures;
  double wall_seconds = 0;
};

// Figures over a list of runs.
Spread SpreadOfValue(const std::vector<Measurement>& runs, const std::string& name);

// The room the plugin sets aside for the document of a picture.
double DocumentRoomBytes(const PictureSize& size);

}  // namespace bench

#endif
