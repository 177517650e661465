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
  // Each run's seconds over those of a Print timed right beside it.
  std::vector<double> over_print;
  std::string failure;  // set when it did not make a PDF
  std::string skipped;  // set when it was not run at this size, and why
  bool Usable() const { return failure.empty() && skipped.empty() && !runs.empty(); }
};

// One picture at one size.
struct PictureResult {
  PictureKind kind;
  PictureSize size;
  // Timed in turn in one session process, one of each a pair, in pair order.
  std::vector<Measurement> plugin;
  std::vector<Measurement> bare;
  std::vector<double> ratios;  // plugin / bare seconds, one a pair
  // Each run in a fresh process of its own: peak memory, page faults, the
  // output and bare cairo's phases come from these.
  std::vector<Measurement> fresh_plugin;
  std::vector<Measurement> fresh_bare;
  std::vector<ToolRuns> tools;
  // Against the size before this one, where that has about half as many
  // pixels or more: Print at each size timed in turn, and for each pair (seconds
  // here / seconds there) / (pixels here / pixels there).
  std::optional<PictureSize> growth_from;
  std::vector<double> growth;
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
  int pairs = 11;
  int pairs_above_12mp = 5;
  // More pairs, up to this many times as many, while the median ratio's 95%
  // interval is wider than +-ratio_precision: a busy stretch of the machine
  // then takes more pairs instead of deciding the figure.
  int pairs_limit_factor = 3;
  double ratio_precision = 0.02;
  int fresh_pairs = 2;
  int tool_runs = 5;
  int tool_runs_above_12mp = 2;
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
