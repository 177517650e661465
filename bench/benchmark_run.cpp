/*
 * Drives the whole benchmark from the parent process, going through the sizes and, within each,
 * the kinds, and gathering one PictureResult for each combination. Timed pairs are asked of a
 * long-lived session child, peak memory comes from fresh children, and outside tools run on a PNG
 * of the same picture. Competing runs alternate and are compared as ratios within a pair, so slow
 * drift of the machine largely cancels out. Finished pictures feed the prediction of tool times at
 * later sizes. A failed print or bare run ends the benchmark, while a failed tool is only
 * recorded.
 */
#include "bench/benchmark_run.h"

#include <cairo.h>
#include <lua.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bench/png_picture.h"
#include "bench/process_run.h"
#include "bench/report.h"
#include "bench/session_process.h"
#include "bench/stopwatch.h"
#include "bench/tools.h"

namespace bench {
namespace {

// Takes the first "model name" line of /proc/cpuinfo. A missing file, or one without such a line,
// gives "unknown CPU".
std::string CpuName() {
  std::FILE* file = std::fopen("/proc/cpuinfo", "r");
  if (file == nullptr) return "unknown CPU";
  char line[512];
  std::string name = "unknown CPU";
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "model name", 10) != 0) continue;
    const char* colon = std::strchr(line, ':');
    if (colon == nullptr) continue;
    // Skips the colon and the blank after it: "model name : X 100" gives "X 100".
    name = colon + 2;
    // When nothing but blanks is left, find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // the whole name is erased.
    name.erase(name.find_last_not_of("\n ") + 1);
    break;
  }
  std::fclose(file);
  return name;
}

// Reads the first field, the one-minute average. An unreadable file gives 0, which looks the same
// as an idle machine.
double LoadAverage() {
  double load = 0;
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return 0;
  if (std::fscanf(file, "%lf", &load) != 1) load = 0;
  std::fclose(file);
  return load;
}

// One measurement in a fresh child: this program with --measure.
Measurement MeasureInChild(const BenchOptions& options, const char* mode, PictureKind kind,
                           const PictureSize& size) {
  ProcessSpec spec;
  // The order has to match what MeasureMode parses, which also insists on exactly this number of
  // arguments.
  spec.argv = {options.self,
               "--measure",
               mode,
               PictureKindName(kind),
               std::to_string(size.width),
               std::to_string(size.height),
               options.plugin_file};
  const ProcessResult result = RunProcess(spec);
  if (!result.Succeeded()) {
    Measurement failed;
    failed.failure =
        std::string(mode) + " measurement exited with " + std::to_string(result.exit_code);
    return failed;
  }
  return ParseMeasurementLine(result.output);
}

// A missing file and an empty one both give 0, and RunTool counts either as a failure.
uint64_t FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? uint64_t(status.st_size) : 0;
}

// Runs the tool once on `png`. It succeeds only if the process does and a PDF that isn't empty is
// there afterwards, since a clean exit alone doesn't prove any output.
Measurement RunTool(const Tool& tool, const std::string& png, const std::string& work_dir) {
  const std::string pdf = work_dir + "/" + tool.name + ".pdf";
  const std::string errors = work_dir + "/" + tool.name + ".stderr";
  const ProcessResult result = RunProcess(ToolCommand(tool, png, pdf, errors));
  Measurement measurement;
  const uint64_t output_bytes = FileSize(pdf);
  if (!result.Succeeded() || output_bytes == 0) {
    measurement.failure = "exit " + std::to_string(result.exit_code) + ": " + FileHead(errors, 300);
  } else {
    measurement.ok = true;
    measurement.values["seconds"] = result.seconds;
    measurement.values["peak_bytes"] = double(result.peak_bytes);
    measurement.values["output_bytes"] = double(output_bytes);
  }
  // The error text has been read by now. Removing the PDF keeps a later run of the same tool from
  // passing on this run's output.
  std::remove(pdf.c_str());
  std::remove(errors.c_str());
  return measurement;
}

struct Tools {
  std::vector<Tool> found;
  std::vector<std::string> notes;
};

// A tool that can't be found adds a note instead of an error, so the benchmark goes on with
// whatever is there.
Tools LookForTools(const BenchOptions& options, const std::string& work_dir) {
  Tools tools;
  std::string why;
  if (std::optional<Tool> img2pdf = FindImg2pdf(&why)) {
    tools.notes.push_back("img2pdf " + img2pdf->version + " (" + img2pdf->path + ")");
    tools.found.push_back(*img2pdf);
  } else {
    tools.notes.push_back(why);
  }
  const std::string probe = work_dir + "/probe.png";
  // FindConvert needs a picture to work with, so a small one with transparency is written first.
  // If that fails, convert is left out but img2pdf, looked for earlier, stays.
  if (!WritePicturePng(PictureKind::kAlpha, 64, 48, probe, &why)) {
    tools.notes.push_back("no probe picture for convert: " + why);
    return tools;
  }
  if (std::optional<Tool> convert = FindConvert(options.policy_dir, probe, work_dir, &why)) {
    std::string note = "convert: ImageMagick " + convert->version + " (" + convert->path +
                       "), policy from " + options.policy_dir;
    if (!convert->note.empty()) note += "; " + convert->note;
    tools.notes.push_back(note);
    tools.found.push_back(*convert);
  } else {
    tools.notes.push_back(why);
  }
  std::remove(probe.c_str());
  return tools;
}

bool StartSession(const BenchOptions& options, PictureKind kind, const PictureSize& size,
                  SessionProcess* session) {
  std::string failure;
  if (session->Start({options.self, "--session", PictureKindName(kind), std::to_string(size.width),
                      std::to_string(size.height), options.plugin_file},
                     &failure)) {
    return true;
  }
  // The message starts with a newline because ShowProgress leaves the cursor at the end of an
  // unfinished line.
  std::fprintf(stderr, "\nprinter_bench: %s %g MP: %s\n", PictureKindName(kind), size.megapixels,
               failure.c_str());
  return false;
}

// Hands `ok` back so that callers can show a failure and test for it in one expression.
bool Report(const Measurement& measurement) {
  if (!measurement.ok) std::fprintf(stderr, "\nprinter_bench: %s\n", measurement.failure.c_str());
  return measurement.ok;
}

// `a` and `b` one after the other, `a` first in even pairs, so that a drift
// of the machine falls on both alike. False, with the failure shown, when
// either fails.
template <typename RunA, typename RunB>
bool RunInTurn(int pair, RunA run_a, RunB run_b, Measurement* a, Measurement* b) {
  if (pair % 2 == 0) {
    *a = run_a();
    *b = run_b();
  } else {
    *b = run_b();
    *a = run_a();
  }
  // Both have run by now, even if the first one failed. When both failed, only the failure of `a`
  // is shown.
  return Report(*a) && Report(*b);
}

// The carriage return overwrites the previous progress line, and the trailing blanks cover what a
// slightly longer one left behind. `run` counts from 0 and is shown from 1.
void ShowProgress(const PictureResult& picture, const char* what, int run, int runs) {
  std::fprintf(stderr, "\r  %s %g MP: %s %d of %d   ", PictureKindName(picture.kind),
               picture.size.megapixels, what, run + 1, runs);
}

// Exactly 12 MP still gets the full number of pairs; only larger pictures get the other setting.
int PairsFor(const RunSettings& settings, const PictureSize& size) {
  return size.megapixels > 12.0 ? settings.pairs_above_12mp : settings.pairs;
}

bool PreciseEnough(const RunSettings& settings, const std::vector<double>& ratios) {
  const Interval interval = MedianInterval(ratios);
  return interval.high - interval.low <= 2.0 * settings.ratio_precision;
}

bool MeasurePairs(const BenchOptions& options, SessionProcess* session, PictureResult* picture) {
  const RunSettings& settings = options.settings;
  const int pairs = PairsFor(settings, picture->size);
  // With 10 pairs and a factor of 3, ten pairs are measured regardless, then more one at a time
  // until the ratio is precise enough or 30 are done. Reaching the limit is no failure. A factor
  // below 1 counts as 1.
  const int most = pairs * std::max(1, settings.pairs_limit_factor);
  for (int pair = 0; pair < most; ++pair) {
    if (pair >= pairs && PreciseEnough(settings, picture->ratios)) break;
    ShowProgress(*picture, "pair", pair, pair < pairs ? pairs : most);
    Measurement plugin;
    Measurement bare;
    if (!RunInTurn(
            pair, [&] { return session->Ask("plugin"); }, [&] { return session->Ask("bare"); },
            &plugin, &bare)) {
      return false;
    }
    // Dividing within the pair, rather than dividing two medians later, sets each print against
    // the bare run made right beside it.
    picture->ratios.push_back(plugin.Value("seconds") / bare.Value("seconds"));
    picture->plugin.push_back(plugin);
    picture->bare.push_back(bare);
  }
  return true;
}

// For peak memory, which a process that printed before would blur.
bool MeasureFresh(const BenchOptions& options, PictureResult* picture) {
  const int pairs = options.settings.fresh_pairs;
  for (int pair = 0; pair < pairs; ++pair) {
    ShowProgress(*picture, "fresh process pair", pair, pairs);
    Measurement plugin;
    Measurement bare;
    if (!RunInTurn(
            pair, [&] { return MeasureInChild(options, "plugin", picture->kind, picture->size); },
            [&] { return MeasureInChild(options, "bare", picture->kind, picture->size); }, &plugin,
            &bare)) {
      return false;
    }
    picture->fresh_plugin.push_back(plugin);
    picture->fresh_bare.push_back(bare);
  }
  return true;
}

// Print at this size against Print at the size before, in turn.
bool MeasureGrowth(const BenchOptions& options, SessionProcess* session, const PictureSize& smaller,
                   PictureResult* picture) {
  // A second session for the smaller picture stays open beside the caller's. Requests go to one at
  // a time, so the other just waits for input.
  SessionProcess small_session;
  if (!StartSession(options, picture->kind, smaller, &small_session)) return false;
  picture->growth_from = smaller;
  const double pixel_ratio = double(picture->size.Pixels()) / double(smaller.Pixels());
  const int pairs = PairsFor(options.settings, picture->size);
  for (int pair = 0; pair < pairs; ++pair) {
    ShowProgress(*picture, "growth pair", pair, pairs);
    Measurement large;
    Measurement small;
    if (!RunInTurn(
            pair, [&] { return session->Ask("plugin"); },
            [&] { return small_session.Ask("plugin"); }, &large, &small)) {
      return false;
    }
    // Dividing by the pixel ratio makes 1.0 mean time in proportion to pixels: four times the
    // pixels in 0.84 s against 0.2 s is 4.2 / 4 = 1.05.
    picture->growth.push_back(large.Value("seconds") / small.Value("seconds") / pixel_ratio);
  }
  return true;
}

// How long one run of `tool` would take at `size`, from its medians at the
// two sizes before (growing as the pixel count to the power seen between
// them, or linearly from one); 0 when nothing is known.
double PredictedSeconds(const std::vector<PictureResult>& earlier, PictureKind kind,
                        const std::string& tool, const PictureSize& size) {
  std::vector<std::pair<double, double>> known;  // pixels, median seconds
  for (const PictureResult& picture : earlier) {
    if (picture.kind != kind) continue;
    for (const ToolRuns& runs : picture.tools) {
      if (runs.name == tool && runs.Usable()) {
        known.emplace_back(double(picture.size.Pixels()),
                           SpreadOfValue(runs.runs, "seconds").median);
      }
    }
  }
  if (known.empty()) return 0;
  // The last entry comes from the picture measured most recently, so the prediction relies on
  // `earlier` being in the order of measurement.
  const auto [pixels, seconds] = known.back();
  double power = 1.0;
  if (known.size() >= 2) {
    const auto [pixels_before, seconds_before] = known[known.size() - 2];
    // For 2 s at 3 MP and 8 s at 6 MP the power is log 4 / log 2 = 2, which predicts 8 * 2^2 = 32
    // s at 12 MP. The floor of 1 keeps noisy timings from predicting growth slower than the pixel
    // count.
    power = std::max(1.0, std::log(seconds / seconds_before) / std::log(pixels / pixels_before));
  }
  return seconds * std::pow(double(size.Pixels()) / pixels, power);
}

// Each tool run next to a Print in `session`, before it and after it in turn.
bool MeasureTools(const BenchOptions& options, const Tools& tools,
                  const std::vector<PictureResult>& earlier, const std::string& work_dir,
                  SessionProcess* session, PictureResult* picture) {
  if (tools.found.empty()) return true;
  const RunSettings& settings = options.settings;
  bool any_to_run = false;
  for (const Tool& tool : tools.found) {
    ToolRuns record;
    record.name = tool.name;
    // A tool with no earlier figures gets 0, so it is tried rather than skipped under any limit of
    // zero or more.
    const double predicted = PredictedSeconds(earlier, picture->kind, tool.name, picture->size);
    if (predicted > settings.tool_skip_seconds) {
      char why[128];
      std::snprintf(why, sizeof why, "not run: one run would take about %.0f s", predicted);
      record.skipped = why;
    } else {
      any_to_run = true;
    }
    // Skipped tools get a record too, so that picture->tools[t] and tools.found[t] are the same
    // tool in the loops below.
    picture->tools.push_back(record);
  }
  if (!any_to_run) return true;

  const std::string png = work_dir + "/picture.png";
  ProcessSpec write;
  write.argv = {options.self,
                "--write-png",
                PictureKindName(picture->kind),
                std::to_string(picture->size.width),
                std::to_string(picture->size.height),
                png};
  // The PNG is made in a child before any tool is timed. If that fails, each record says so and
  // the result is still true, because print and bare figures don't depend on it.
  if (!RunProcess(write).Succeeded()) {
    for (ToolRuns& record : picture->tools) record.failure = "the PNG could not be written";
    return true;
  }
  const int runs =
      picture->size.megapixels > 12.0 ? settings.tool_runs_above_12mp : settings.tool_runs;
  // Seconds used so far by each tool. When run 2 begins with 40 s spent, another run is put at 40
  // / 2 = 20 s, so it goes ahead only if 60 s fit the limit.
  std::vector<double> spent(tools.found.size(), 0.0);
  for (int run = 0; run < runs; ++run) {
    for (size_t t = 0; t < tools.found.size(); ++t) {
      ToolRuns& record = picture->tools[t];
      if (!record.failure.empty() || !record.skipped.empty()) continue;
      // Another run only while it fits the time a tool is given at one size.
      if (run > 0 && spent[t] + spent[t] / run > settings.tool_seconds_a_size) continue;
      ShowProgress(*picture, (record.name + " run").c_str(), run, runs);
      const bool print_first = run % 2 == 0;
      Measurement print;
      if (print_first) print = session->Ask("plugin");
      Measurement measurement = RunTool(tools.found[t], png, work_dir);
      if (!print_first) print = session->Ask("plugin");
      // Print is the yardstick for each ratio, so its failure stops the benchmark, unlike a tool's
      // own failure below.
      if (!Report(print)) {
        std::remove(png.c_str());
        return false;
      }
      // One failure also drops the tool's earlier runs, so a record never mixes figures with a
      // failure. The check at the top of the loop then passes over this tool.
      if (!measurement.ok) {
        record.failure = measurement.failure;
        record.runs.clear();
        record.over_print.clear();
      } else {
        spent[t] += measurement.Value("seconds");
        record.runs.push_back(measurement);
        record.over_print.push_back(measurement.Value("seconds") / print.Value("seconds"));
      }
    }
  }
  std::remove(png.c_str());
  return true;
}

}  // namespace

// Returns 1 when the temporary directory can't be made, a measurement fails or the JSON can't be
// written.
int RunBenchmark(const BenchOptions& options) {
  const double start = NowSeconds();
  std::string work_dir = options.work_dir;
  bool own_work_dir = false;
  if (work_dir.empty()) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/printer-bench.XXXXXX";
    if (mkdtemp(name) == nullptr) {
      std::perror("printer_bench: mkdtemp");
      return 1;
    }
    work_dir = name;
    own_work_dir = true;
  }

  BenchResults results;
  results.machine.cpu = CpuName();
  results.machine.cores = int(sysconf(_SC_NPROCESSORS_ONLN));
  results.machine.load_at_start = LoadAverage();
  // This is the version of the cairo library loaded at run time, whereas the Lua version below
  // comes from the headers used at compile time.
  results.machine.cairo = cairo_version_string();
  results.machine.lua = LUA_VERSION_MAJOR "." LUA_VERSION_MINOR "." LUA_VERSION_RELEASE;
  results.settings = options.settings;
  Tools tools;
  if (options.tools) tools = LookForTools(options, work_dir);
  results.machine.tool_notes = tools.notes;
  for (const std::string& note : tools.notes)
    std::fprintf(stderr, "printer_bench: %s\n", note.c_str());

  bool ok = true;
  for (size_t s = 0; s < options.sizes.size() && ok; ++s) {
    const PictureSize& size = options.sizes[s];
    for (PictureKind kind : options.kinds) {
      // The braces fill the members by position, so a change to their order in PictureResult has
      // to be repeated here.
      PictureResult picture{kind, size, {}, {}, {}, {}, {}, {}, std::nullopt, {}};
      {
        // The block ends the session's lifetime before MeasureFresh starts its own children.
        SessionProcess session;
        ok = StartSession(options, kind, size, &session) &&
             MeasurePairs(options, &session, &picture) &&
             MeasureTools(options, tools, results.pictures, work_dir, &session, &picture);
        // Growth is measured only from a size at least about half this one: 6 to 12 MP qualifies,
        // as 2.1 * 6 = 12.6, but 6 to 24 does not. It needs the session for the large picture, so
        // it stays inside the block.
        if (ok && s > 0 && 2.1 * double(options.sizes[s - 1].Pixels()) >= double(size.Pixels())) {
          ok = MeasureGrowth(options, &session, options.sizes[s - 1], &picture);
        }
      }
      ok = ok && MeasureFresh(options, &picture);
      if (!ok) break;
      // Only complete pictures are stored. From here on MeasureTools sees this one as an earlier
      // result.
      results.pictures.push_back(std::move(picture));
    }
  }
  // Blanks out the last progress line before anything else is printed.
  std::fprintf(stderr, "\r%60s\r", "");
  // rmdir removes only an empty directory, so a file left behind keeps it in place. A directory
  // given by the caller is never removed.
  if (own_work_dir) rmdir(work_dir.c_str());
  if (!ok) return 1;
  results.wall_seconds = NowSeconds() - start;
  results.machine.load_at_end = LoadAverage();

  const std::vector<TargetCheck> targets = CheckTargets(results);
  PrintTables(stdout, results);
  PrintTargets(stdout, targets);
  std::printf("\n%d pictures measured in %.0f s\n", int(results.pictures.size()),
              results.wall_seconds);
  // The tables are already printed, so a failed write loses only the file, though it still makes
  // the exit code 1.
  if (!options.json_file.empty()) {
    if (WriteJson(options.json_file, results, targets)) {
      std::printf("figures written to %s\n", options.json_file.c_str());
    } else {
      std::fprintf(stderr, "printer_bench: cannot write %s\n", options.json_file.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace bench
