// printer_bench: the measurements that must run inside one process. bench/
// bench.py runs it, pairs its figures, judges them and draws them; each mode
// prints one line of named figures ("seconds=... peak_bytes=...").
//   printer_bench --session KIND WIDTH HEIGHT PLUGIN
//       "ready", then one line for each request line: "plugin" times
//       printer.Print of the picture, "bare" the bare cairo path over it,
//       "bare-argb32" that path with an opaque picture read as ARGB32.
//   printer_bench --measure plugin|bare KIND WIDTH HEIGHT PLUGIN
//       one of those in this fresh process, for its peak memory.
//   printer_bench --user-split PICTURE_FILE PLUGIN
//       examples/print-picture.lua's phases, timed one by one.
//   printer_bench --write-png KIND WIDTH HEIGHT PATH
//       the picture as a PNG (libpng's, through cairo).
// KIND is opaque or alpha.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/bare_cairo_measurement.h"
#include "bench/measurement.h"
#include "bench/plugin_measurement.h"
#include "bench/png_picture.h"
#include "bench/user_split.h"

namespace {

bool ParseSide(const char* text, int* side) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > 32767) return false;
  *side = int(value);
  return true;
}

// argv[first], argv[first + 1], argv[first + 2]: KIND WIDTH HEIGHT.
bool ParsePicture(char** argv, int first, bench::PictureKind* kind, int* width, int* height) {
  return bench::ParsePictureKind(argv[first], kind) && ParseSide(argv[first + 1], width) &&
         ParseSide(argv[first + 2], height);
}

int Fail(const std::string& failure) {
  std::fprintf(stderr, "printer_bench: %s\n", failure.c_str());
  return 1;
}

int Usage(const char* form) {
  std::fprintf(stderr, "usage: printer_bench %s\n", form);
  return 2;
}

int Answer(bool ok, const std::map<std::string, double>& values, const std::string& failure) {
  if (!ok) return Fail(failure);
  std::printf("%s\n", bench::FormatMeasurementLine(values).c_str());
  return 0;
}

// Prints once each way untimed first, so that neither pays for what only a
// process's first print does; then answers requests until stdin ends. A
// failed or unknown request gets a line that holds no figures.
int SessionMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  if (argc != 6 || !ParsePicture(argv, 2, &kind, &width, &height)) {
    return Usage("--session KIND WIDTH HEIGHT PLUGIN");
  }
  bench::PluginPrinter printer;
  std::map<std::string, double> values;
  std::string failure;
  if (!printer.Prepare(argv[5], kind, width, height, &failure) ||
      !printer.PrintOnce(&values, &failure) ||
      !bench::TimeBareCairo(printer.Picture(), width, height, &values, &failure)) {
    return Fail(failure);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    values.clear();
    failure.clear();
    bool ok = false;
    if (std::strcmp(line, "plugin") == 0) {
      ok = printer.PrintOnce(&values, &failure);
    } else if (std::strcmp(line, "bare") == 0) {
      ok = bench::TimeBareCairo(printer.Picture(), width, height, &values, &failure);
    } else if (std::strcmp(line, "bare-argb32") == 0) {
      ok = bench::TimeBareCairo(printer.Picture(), width, height, &values, &failure, true);
    } else {
      failure = "unknown request";
    }
    std::printf("%s\n",
                ok ? bench::FormatMeasurementLine(values).c_str() : ("failed: " + failure).c_str());
    std::fflush(stdout);
  }
  return 0;
}

int MeasureMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  const bool plugin = argc == 7 && std::strcmp(argv[2], "plugin") == 0;
  const bool bare = argc == 7 && std::strcmp(argv[2], "bare") == 0;
  if (!(plugin || bare) || !ParsePicture(argv, 3, &kind, &width, &height)) {
    return Usage("--measure plugin|bare KIND WIDTH HEIGHT PLUGIN");
  }
  std::map<std::string, double> values;
  std::string failure;
  const bool ok = plugin
                      ? bench::MeasurePluginPrint(argv[6], kind, width, height, &values, &failure)
                      : bench::MeasureBareCairo(kind, width, height, &values, &failure);
  return Answer(ok, values, failure);
}

int UserSplitMode(int argc, char** argv) {
  if (argc != 4) return Usage("--user-split PICTURE_FILE PLUGIN");
  std::map<std::string, double> values;
  std::string failure;
  const bool ok = bench::MeasureUserSplit(argv[3], argv[2], &values, &failure);
  return Answer(ok, values, failure);
}

int WritePngMode(int argc, char** argv) {
  bench::PictureKind kind;
  int width = 0;
  int height = 0;
  if (argc != 6 || !ParsePicture(argv, 2, &kind, &width, &height)) {
    return Usage("--write-png KIND WIDTH HEIGHT PATH");
  }
  std::string failure;
  if (!bench::WritePicturePng(kind, width, height, argv[5], &failure)) return Fail(failure);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc >= 2 ? argv[1] : "";
  if (std::strcmp(mode, "--session") == 0) return SessionMode(argc, argv);
  if (std::strcmp(mode, "--measure") == 0) return MeasureMode(argc, argv);
  if (std::strcmp(mode, "--user-split") == 0) return UserSplitMode(argc, argv);
  if (std::strcmp(mode, "--write-png") == 0) return WritePngMode(argc, argv);
  std::fputs(
      "printer_bench measures inside one process for bench/bench.py; run scripts/bench to "
      "benchmark\n",
      stderr);
  return 2;
}
