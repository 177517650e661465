/*
 * Builds the whole JSON report as one string, then writes it to the file in one call. Small
 * helpers turn values, series and pictures into finished pieces of JSON, and WriteJson sets these
 * between the machine facts, the run's settings and the target checks. The code that joins the
 * pieces supplies the commas, so a helper's result neither begins nor ends with one.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/report.h"

namespace bench {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  // Reading the bytes as unsigned keeps those from 0x80 up out of the control character branch,
  // where a signed char would be negative and so below 0x20. They pass through unchanged, which
  // leaves UTF-8 text intact.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

std::string Number(double value) {
  // JSON has no notation for NaN or infinity, so a figure that could not be computed becomes null.
  if (!std::isfinite(value)) return "null";
  char text[40];
  // Nine significant digits are kept, so a large count is rounded: 1234567891 is written as
  // 1.23456789e+09.
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The function hides the type of the same name inside this namespace, so the parameter has to be
// written as bench::Spread.
std::string Spread(const bench::Spread& spread) {
  return "{\"min\": " + Number(spread.min) + ", \"median\": " + Number(spread.median) +
         ", \"max\": " + Number(spread.max) + "}";
}

// Failed runs are left out, so the list can be shorter than `runs` and a position in it is not a
// run's number: if the second of three runs failed, two values remain.
std::string Values(const std::vector<Measurement>& runs, const std::string& name) {
  std::string list = "[";
  for (const Measurement& run : runs) {
    if (!run.ok) continue;
    // A size above 1 means that a value already follows the opening bracket. Testing the loop
    // position instead would put a comma first whenever the first run failed.
    if (list.size() > 1) list += ", ";
    list += Number(run.Value(name));
  }
  return list + "]";
}

// "seconds": [...], "seconds_spread": {...}, ... over the named values.
std::string SeriesFields(const std::vector<Measurement>& runs,
                         const std::vector<std::string>& names) {
  std::string fields;
  for (const std::string& name : names) {
    if (!fields.empty()) fields += ", ";
    fields += Quoted(name) + ": " + Values(runs, name) + ", " + Quoted(name + "_spread") + ": " +
              Spread(SpreadOfValue(runs, name));
  }
  return fields;
}

std::string Series(const std::vector<Measurement>& runs, const std::vector<std::string>& names) {
  // Appended rather than joined with +: GCC 12 warns falsely (-Wrestrict)
  // about a literal + a temporary string.
  std::string object = "{";
  object += SeriesFields(runs, names);
  object += "}";
  return object;
}

std::string List(const std::vector<double>& values) {
  std::string list = "[";
  for (double value : values) list += (list.size() > 1 ? ", " : "") + Number(value);
  return list + "]";
}

// These are keys that PluginPrinter::PrintOnce fills in; its peak_reset is not among them and so
// does not appear in the series.
const std::vector<std::string> kPrintValues = {"seconds", "cpu_seconds", "page_faults",
                                               "peak_bytes", "output_bytes"};
const std::vector<std::string> kBareValues = {"seconds",
                                              "cpu_seconds",
                                              "page_faults",
                                              "peak_bytes",
                                              "peak_before_release_bytes",
                                              "output_bytes",
                                              "convert_seconds",
                                              "draw_seconds",
                                              "finish_seconds",
                                              "release_seconds"};

// Leaves the object open until the return. The optional parts, growth and tools, each bring their
// own leading comma, so the text stays valid JSON with or without them.
std::string Picture(const PictureResult& p) {
  std::string json = "    {\"picture\": " + Quoted(PictureKindName(p.kind)) +
                     ", \"megapixels\": " + Number(p.size.megapixels) +
                     ", \"width\": " + std::to_string(p.size.width) +
                     ", \"height\": " + std::to_string(p.size.height) +
                     ", \"pixels\": " + std::to_string(p.size.Pixels()) +
                     ", \"document_room_bytes\": " + Number(DocumentRoomBytes(p.size)) + ",\n";
  json += "     \"print\": " + Series(p.plugin, kPrintValues) + ",\n";
  json += "     \"bare_cairo\": " + Series(p.bare, kBareValues) + ",\n";
  // The interval goes out as a two-element array, low end first, beside the ratios it was computed
  // from.
  const Interval interval = MedianInterval(p.ratios);
  json += "     \"print_over_bare\": {\"pairs\": " + List(p.ratios) +
          ", \"spread\": " + Spread(SpreadOf(p.ratios)) + ", \"median_95\": [" +
          Number(interval.low) + ", " + Number(interval.high) + "]},\n";
  json += "     \"fresh_process\": {\"print\": " + Series(p.fresh_plugin, kPrintValues) +
          ",\n       \"bare_cairo\": " + Series(p.fresh_bare, kBareValues) + "}";
  if (p.growth_from) {
    json += ",\n     \"growth\": {\"from_megapixels\": " + Number(p.growth_from->megapixels) +
            ", \"pairs\": " + List(p.growth) + ", \"spread\": " + Spread(SpreadOf(p.growth)) + "}";
  }
  // A tool takes one of three forms: a failure text, a reason for skipping, or its figures.
  // Failure is tested first and wins if both texts are set. The tool's name becomes a key of the
  // picture's object, so two tools of one picture must not share a name.
  for (const ToolRuns& tool : p.tools) {
    json += ",\n     " + Quoted(tool.name) + ": ";
    if (!tool.failure.empty()) {
      json += "{\"failure\": " + Quoted(tool.failure) + "}";
    } else if (!tool.skipped.empty()) {
      json += "{\"skipped\": " + Quoted(tool.skipped) + "}";
    } else {
      json += "{";
      json += SeriesFields(tool.runs, {"seconds", "peak_bytes", "output_bytes"});
      json += ", \"over_print\": " + List(tool.over_print) +
              ", \"over_print_spread\": " + Spread(SpreadOf(tool.over_print)) + "}";
    }
  }
  return json + "}";
}

}  // namespace

bool WriteJson(const std::string& path, const BenchResults& results,
               const std::vector<TargetCheck>& targets) {
  std::string json = "{\n";
  const MachineFacts& machine = results.machine;
  json += "  \"machine\": {\"cpu\": " + Quoted(machine.cpu) +
          ", \"cores\": " + std::to_string(machine.cores) +
          ", \"cairo\": " + Quoted(machine.cairo) + ", \"lua\": " + Quoted(machine.lua) +
          ", \"load_at_start\": " + Number(machine.load_at_start) +
          ", \"load_at_end\": " + Number(machine.load_at_end) + ", \"tools\": [";
  for (size_t i = 0; i < machine.tool_notes.size(); ++i) {
    json += (i > 0 ? ", " : "") + Quoted(machine.tool_notes[i]);
  }
  json += "]},\n";
  const RunSettings& settings = results.settings;
  json += "  \"command\": " + Quoted(settings.command) +
          ",\n  \"pairs\": " + std::to_string(settings.pairs) +
          ", \"pairs_above_12mp\": " + std::to_string(settings.pairs_above_12mp) +
          ", \"pairs_limit_factor\": " + std::to_string(settings.pairs_limit_factor) +
          ", \"ratio_precision\": " + Number(settings.ratio_precision) +
          ", \"fresh_pairs\": " + std::to_string(settings.fresh_pairs) +
          ", \"tool_runs\": " + std::to_string(settings.tool_runs) +
          ", \"tool_runs_above_12mp\": " + std::to_string(settings.tool_runs_above_12mp) +
          ", \"tool_seconds_a_size\": " + Number(settings.tool_seconds_a_size) +
          ", \"tool_skip_seconds\": " + Number(settings.tool_skip_seconds) +
          ", \"wall_seconds\": " + Number(results.wall_seconds) + ",\n";
  json += "  \"results\": [\n";
  for (size_t i = 0; i < results.pictures.size(); ++i) {
    // The comma depends on the position: of three pictures, the first two are followed by one and
    // the last by a bare newline, since JSON allows no trailing comma.
    json += Picture(results.pictures[i]) + (i + 1 < results.pictures.size() ? ",\n" : "\n");
  }
  json += "  ],\n  \"targets\": [\n";
  for (size_t i = 0; i < targets.size(); ++i) {
    const TargetCheck& target = targets[i];
    json += "    {\"target\": " + Quoted(target.name) +
            ", \"checked\": " + (target.checked ? "true" : "false") +
            ", \"met\": " + (target.met ? "true" : "false") +
            ", \"detail\": " + Quoted(target.detail) + "}" +
            (i + 1 < targets.size() ? ",\n" : "\n");
  }
  json += "  ]\n}\n";
  // Opening with "w" empties an existing report, so this waits until the text is complete.
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace bench
