// printer_bench: how fast and how lean a print is, against a bare cairo
// program and the usual command-line tools. Without a mode it runs the whole
// benchmark; the modes are what it re-executes itself with: one
// measurement a process, so that each has its own peak memory, or a session
// that times Print and bare cairo in turn for as long as it is asked to.
//   printer_bench [OPTIONS]           (see kUsage)
//   printer_bench --measure plugin|bare KIND WIDTH HEIGHT [PLUGIN]
//   printer_bench --session KIND WIDTH HEIGHT PLUGIN
//   printer_bench --write-png KIND WIDTH HEIGHT PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "bench/bare_cairo_measurement.h"
#include "bench/benchmark_run.h"
#include "bench/measurement.h"
#include "bench/plugin_measurement.h"
#include "bench/png_picture.h"
#include "bench/session_process.h"

namespace {

constexpr const char* kUsage =
    "usage: printer_bench [OPTIONS]\n"
    "  --pairs N                Print/bare cairo pairs a size up to 12 MP (default 11, >= 5)\n"
    "  --pairs-above-12mp N     the same above 12 MP (default 5, >= 5)\n"
    "  --pairs-limit-factor N   up to N times as many pairs while the median ratio is not\n"
    "                           known to +-0.02 (default 3; 1: never more)\n"
    "  --fresh-pairs N          pairs in fresh processes, for peak memory (default 2)\n"
    "  --tool-runs N            img2pdf and convert runs a size up to 12 MP (default 5)\n"
    "  --tool-runs-above-12mp N the same above 12 MP (default 2)\n"
    "  --tool-seconds S         no further tool run at a size past S seconds (default 30), and\n"
    "                           none at all where one run would take over 2 S\n"
    "  --sizes MP,...           picture sizes in megapixels (default 0.25,1,4,12,24)\n"
    "  --pictures KIND,...      opaque and/or alpha (default both)\n"
    "  --no-tools               Print and bare cairo only\n"
    "  --json FILE              where the figures go (default bench/results.json)\n"
    "  --plugin FILE            the plugin file (default the build's printer.ksp)\n"
    "  --policy-dir DIR         the folder of the ImageMagick policy.xml to use\n"
    "  --work-dir DIR           for the PNGs and PDFs (default a new folder in /tmp)\n"
    "  --command TEXT           how the run was started, for the record\n";

bool ParseSide(const char* text, int* side) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > 32767) return false;
  *side = int(value);
  return true;
}

int MeasureMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  if (argc < 6 || !bench::ParsePictureKind(argv[3], &kind) || !ParseSide(argv[4], &width) ||
      !ParseSide(argv[5], &height)) {
    std::fputs("printer_bench: --measure plugin|bare KIND WIDTH HEIGHT [PLUGIN]\n", stderr);
    return 2;
  }
  std::map<std::string, double> values;
  std::string failure;
  bool ok = false;
  if (std::strcmp(argv[2], "plugin") == 0 && argc >= 7) {
    ok = bench::MeasurePluginPrint(argv[6], kind, width, height, &values, &failure);
  } else if (std::strcmp(argv[2], "bare") == 0) {
    ok = bench::MeasureBareCairo(kind, width, height, &values, &failure);
  } else {
    failure = std::string("unknown measurement ") + argv[2];
  }
  if (!ok) {
    std::fprintf(stderr, "printer_bench: %s\n", failure.c_str());
    return 1;
  }
  std::printf("%s\n", bench::FormatMeasurementLine(values).c_str());
  return 0;
}

// Prints once each way untimed first, so that neither pays for what only a
// process's first print does. Answers "plugin" and "bare" with a measurement
// line, anything else (or a failed run) with a line that holds no figures.
int SessionMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  if (argc != 6 || !bench::ParsePictureKind(argv[2], &kind) || !ParseSide(argv[3], &width) ||
      !ParseSide(argv[4], &height)) {
    std::fputs("printer_bench: --session KIND WIDTH HEIGHT PLUGIN\n", stderr);
    return 2;
  }
  bench::PluginPrinter printer;
  std::map<std::string, double> values;
  std::string failure;
  if (!printer.Prepare(argv[5], kind, width, height, &failure) ||
      !printer.PrintOnce(&values, &failure) ||
      !bench::TimeBareCairo(printer.Picture(), width, height, &values, &failure)) {
    std::fprintf(stderr, "printer_bench: %s\n", failure.c_str());
    return 1;
  }
  return bench::ServeRequests([&](const std::string& request) -> std::string {
    values.clear();
    failure.clear();
    bool ok = false;
    if (request == "plugin") {
      ok = printer.PrintOnce(&values, &failure);
    } else if (request == "bare") {
      ok = bench::TimeBareCairo(printer.Picture(), width, height, &values, &failure);
    } else {
      failure = "unknown request";
    }
    return ok ? bench::FormatMeasurementLine(values) : "failed: " + failure;
  });
}

int WritePngMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  if (argc != 6 || !bench::ParsePictureKind(argv[2], &kind) || !ParseSide(argv[3], &width) ||
      !ParseSide(argv[4], &height)) {
    std::fputs("printer_bench: --write-png KIND WIDTH HEIGHT PATH\n", stderr);
    return 2;
  }
  std::string failure;
  if (!bench::WritePicturePng(kind, width, height, argv[5], &failure)) {
    std::fprintf(stderr, "printer_bench: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

bool ParseCount(const char* text, int minimum, int* count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < minimum || value > 1000) return false;
  *count = int(value);
  return true;
}

bool ParseList(const char* text, bench::BenchOptions* options, bool sizes) {
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (sizes) {
      char* end = nullptr;
      const double megapixels = std::strtod(item.c_str(), &end);
      if (end == item.c_str() || *end != '\0' || megapixels <= 0 || megapixels > 100) return false;
      options->sizes.push_back(bench::SizeForMegapixels(megapixels));
    } else {
      bench::PictureKind kind;
      if (!bench::ParsePictureKind(item, &kind)) return false;
      options->kinds.push_back(kind);
    }
  }
  return true;
}

int BenchmarkMode(int argc, char** argv) {
  bench::BenchOptions options;
  options.self = "/proc/self/exe";
  options.plugin_file = PRINTER_KSP_FILE;
  options.policy_dir = PRINTER_BENCH_POLICY_DIR;
  options.json_file = PRINTER_BENCH_JSON_FILE;
  options.settings.command = "printer_bench";
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--no-tools") {
      options.tools = false;
      continue;
    }
    if (value == nullptr) {
      ok = false;
      break;
    }
    ++i;
    bench::RunSettings& settings = options.settings;
    if (option == "--pairs") {
      ok = ParseCount(value, 5, &settings.pairs);
    } else if (option == "--pairs-above-12mp") {
      ok = ParseCount(value, 5, &settings.pairs_above_12mp);
    } else if (option == "--pairs-limit-factor") {
      ok = ParseCount(value, 1, &settings.pairs_limit_factor);
    } else if (option == "--fresh-pairs") {
      ok = ParseCount(value, 1, &settings.fresh_pairs);
    } else if (option == "--tool-runs") {
      ok = ParseCount(value, 1, &settings.tool_runs);
    } else if (option == "--tool-runs-above-12mp") {
      ok = ParseCount(value, 1, &settings.tool_runs_above_12mp);
    } else if (option == "--tool-seconds") {
      int seconds = 0;
      ok = ParseCount(value, 1, &seconds);
      settings.tool_seconds_a_size = seconds;
      settings.tool_skip_seconds = 2.0 * seconds;
    } else if (option == "--sizes") {
      ok = ParseList(value, &options, true);
    } else if (option == "--pictures") {
      ok = ParseList(value, &options, false);
    } else if (option == "--json") {
      options.json_file = value;
    } else if (option == "--plugin") {
      options.plugin_file = value;
    } else if (option == "--policy-dir") {
      options.policy_dir = value;
    } else if (option == "--work-dir") {
      options.work_dir = value;
    } else if (option == "--command") {
      settings.command = value;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.sizes.empty()) options.sizes = bench::StandardSizes();
  if (options.kinds.empty())
    options.kinds = {bench::PictureKind::kOpaque, bench::PictureKind::kAlpha};
  return bench::RunBenchmark(options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--measure") == 0) return MeasureMode(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--session") == 0) return SessionMode(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--write-png") == 0) return WritePngMode(argc, argv);
  return BenchmarkMode(argc, argv);
}
