/*
 * Prints the run's results as fixed-width text. PrintTables writes the machine facts and the
 * method, then for each picture kind a table of times, a table of memory and the reasons why a
 * tool has no figures; PrintTargets writes the verdicts separately. Headings and rows line up only
 * because their format strings use the same widths, so a width changed in one must change in the
 * other. The cell helpers keep that width even where a tool has nothing to show.
 */
#include <algorithm>
#include <string>

#include "bench/report.h"

namespace bench {
namespace {

// The result points into picture.tools, so it is valid only while that vector is unchanged. Null
// means that the picture has no tool of this name; Usable accepts null, so the cell helpers can be
// passed it directly.
const ToolRuns* Tool(const PictureResult& picture, const std::string& name) {
  for (const ToolRuns& tool : picture.tools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

bool Usable(const ToolRuns* tool) {
  return tool != nullptr && tool->Usable();
}

// `label` in the middle of `width` columns, between dashes.
std::string Over(const std::string& label, int width) {
  // A negative width is raised to 0 first, since as a size_t it would become an enormous length.
  const size_t columns = size_t(std::max(width, 0));
  const std::string padded = " " + label + " ";
  // The 3 stands for the leading blank and at least one dash on each side. A label that does not
  // fit gives blanks, so the groups after it stay in place.
  if (padded.size() + 3 > columns) return std::string(columns, ' ');
  std::string text(columns, '-');
  text[0] = ' ';
  // For "bare" in 11 columns the padded label has 6 characters and starts at 1 + (11 - 1 - 6) / 2
  // = 3, which gives " -- bare --".
  text.replace(1 + (columns - 1 - padded.size()) / 2, padded.size(), padded);
  return text;
}

// "   41.29(3)  16.7x" or a dash when the tool has no figures here.
std::string ToolTime(const ToolRuns* tool) {
  char text[64];
  if (!Usable(tool)) {
    // Both forms fill 18 columns: 11 + 7 here, and below 8 for the seconds, 3 for a one-digit
    // count in brackets, 6 for the ratio and 1 for the x. Ten or more runs would push the row one
    // column right.
    std::snprintf(text, sizeof text, "%11s%7s", "-", "");
    return text;
  }
  const double seconds = SpreadOfValue(tool->runs, "seconds").median;
  std::snprintf(text, sizeof text, "%8.2f(%d)%6.1fx", seconds, int(tool->runs.size()),
                SpreadOf(tool->over_print).median);
  return text;
}

// Both results are 8 columns wide. A median of 96,000,000 bytes over 12,000,000 pixels prints as
// 8.00.
std::string PerPixel(const ToolRuns* tool, const std::string& value, double pixels) {
  char text[32];
  if (!Usable(tool)) return "       -";
  std::snprintf(text, sizeof text, "%8.2f", SpreadOfValue(tool->runs, value).median / pixels);
  return text;
}

void PrintTimes(std::FILE* out, const BenchResults& results, PictureKind kind) {
  // Each group title spans the sum of its columns: 23 is 9 + 6 + 8 for median, s/MP and spread,
  // and 27 is 7 + 6 + 6 + 8 for the four ratio columns.
  std::fprintf(out, "%18s%s%s%s%7s%s%s\n", "", Over("Print (plugin)", 23).c_str(),
               Over("bare", 11).c_str(), Over("Print / bare", 27).c_str(), "",
               Over("img2pdf", 18).c_str(), Over("convert", 18).c_str());
  std::fprintf(out, "%6s  %-10s%9s%6s%8s%11s%7s%6s%6s%8s%7s%11s%7s%11s%7s\n", "MP", "w x h",
               "median s", "s/MP", "spread%", "median s", "min", "med", "max", "fastest", "+ms",
               "s (runs)", "xPrint", "s (runs)", "xPrint");
  for (const PictureResult& p : results.pictures) {
    if (p.kind != kind) continue;
    const Spread plugin = SpreadOfValue(p.plugin, "seconds");
    const Spread bare = SpreadOfValue(p.bare, "seconds");
    const Spread ratio = SpreadOf(p.ratios);
    std::vector<double> extra;
    // The difference is taken within each pair, up to the shorter list, before the median: Print
    // at 1.25 and 1.31 s beside bare at 1.20 and 1.24 s gives 50 and 70 ms.
    for (size_t i = 0; i < p.plugin.size() && i < p.bare.size(); ++i) {
      extra.push_back((p.plugin[i].Value("seconds") - p.bare[i].Value("seconds")) * 1e3);
    }
    const double mp = double(p.size.Pixels()) / 1e6;
    const std::string dims = std::to_string(p.size.width) + "x" + std::to_string(p.size.height);
    // The spread guards against a zero median; with runs from 1.9 to 2.1 s around a median of 2.0
    // it prints 10.0. The fastest column divides one minimum by the other, which may come from
    // different pairs, while min, med and max describe `ratios`.
    std::fprintf(out, "%6g  %-10s%9.3f%6.3f%8.1f%11.3f%7.3f%6.3f%6.3f%8.3f%7.1f%s%s\n",
                 p.size.megapixels, dims.c_str(), plugin.median, plugin.median / mp,
                 plugin.median > 0 ? (plugin.max - plugin.min) / plugin.median * 100.0 : 0.0,
                 bare.median, ratio.min, ratio.median, ratio.max, plugin.min / bare.min,
                 SpreadOf(extra).median, ToolTime(Tool(p, "img2pdf")).c_str(),
                 ToolTime(Tool(p, "convert")).c_str());
  }
  // A second pass, so that the growth lines stand below the finished table. A figure of 1 means
  // time in proportion to pixels: four times the pixels in 4.4 times the time gives 1.1.
  for (const PictureResult& p : results.pictures) {
    if (p.kind != kind || !p.growth_from || p.growth.empty()) continue;
    const Spread growth = SpreadOf(p.growth);
    std::fprintf(out,
                 "  growth: Print at %g MP / Print at %g MP, over the pixel ratio: median %.3f "
                 "(min %.3f, max %.3f, %d pairs)\n",
                 p.size.megapixels, p.growth_from->megapixels, growth.median, growth.min,
                 growth.max, growth.count);
  }
}

void PrintMemory(std::FILE* out, const BenchResults& results, PictureKind kind) {
  std::fprintf(out, "\n%6s%s%s%s\n", "", Over("peak resident memory, bytes a pixel", 40).c_str(),
               Over("PDF bytes a pixel", 24).c_str(),
               Over("bare cairo phases, median ms", 33).c_str());
  std::fprintf(out, "%6s%8s%8s%8s%8s%8s%8s%8s%8s%9s%8s%8s%8s\n", "MP", "Print", "bare", "+room",
               "img2pdf", "convert", "Print", "img2pdf", "convert", "convert", "draw", "finish",
               "release");
  for (const PictureResult& p : results.pictures) {
    if (p.kind != kind) continue;
    const double pixels = double(p.size.Pixels());
    // Print and bare peaks come from the fresh-process runs, so memory kept from an earlier run
    // cannot raise them. With 48 MB for bare, 12 MB of document room and 12 million pixels, the
    // bare column shows 4.00 and +room 5.00.
    const double bare_peak = SpreadOfValue(p.fresh_bare, "peak_bytes").median;
    std::fprintf(out, "%6g%8.2f%8.2f%8.2f%s%s%8.3f%s%s%9.1f%8.1f%8.1f%8.1f\n", p.size.megapixels,
                 SpreadOfValue(p.fresh_plugin, "peak_bytes").median / pixels, bare_peak / pixels,
                 (bare_peak + DocumentRoomBytes(p.size)) / pixels,
                 PerPixel(Tool(p, "img2pdf"), "peak_bytes", pixels).c_str(),
                 PerPixel(Tool(p, "convert"), "peak_bytes", pixels).c_str(),
                 SpreadOfValue(p.fresh_plugin, "output_bytes").median / pixels,
                 PerPixel(Tool(p, "img2pdf"), "output_bytes", pixels).c_str(),
                 PerPixel(Tool(p, "convert"), "output_bytes", pixels).c_str(),
                 SpreadOfValue(p.fresh_bare, "convert_seconds").median * 1e3,
                 SpreadOfValue(p.fresh_bare, "draw_seconds").median * 1e3,
                 SpreadOfValue(p.fresh_bare, "finish_seconds").median * 1e3,
                 SpreadOfValue(p.fresh_bare, "release_seconds").median * 1e3);
  }
}

void PrintKind(std::FILE* out, const BenchResults& results, PictureKind kind) {
  bool any = false;
  // A kind without pictures prints nothing at all, not even its heading.
  for (const PictureResult& p : results.pictures) any = any || p.kind == kind;
  if (!any) return;
  std::fprintf(out, "\n%s picture: smooth ramps with +-8 noise a channel%s\n",
               PictureKindName(kind),
               kind == PictureKind::kAlpha ? ", smooth premultiplied alpha" : "");
  PrintTimes(out, results, kind);
  PrintMemory(out, results, kind);
  for (const PictureResult& p : results.pictures) {
    if (p.kind != kind) continue;
    for (const ToolRuns& tool : p.tools) {
      // Failure comes before skipping, as in the JSON report; an empty text means there is nothing
      // to explain.
      const std::string& why = !tool.failure.empty() ? tool.failure : tool.skipped;
      if (!why.empty()) {
        std::fprintf(out, "  %s at %g MP: %s\n", tool.name.c_str(), p.size.megapixels, why.c_str());
      }
    }
  }
}

}  // namespace

void PrintTables(std::FILE* out, const BenchResults& results) {
  const MachineFacts& machine = results.machine;
  std::fprintf(out, "machine: %s, %d cores; cairo %s, Lua %s\n", machine.cpu.c_str(), machine.cores,
               machine.cairo.c_str(), machine.lua.c_str());
  // The note appears when either load average exceeds a quarter of the cores, above 2.0 on 8
  // cores. Dividing by 4.0 keeps the fraction: 6 cores give 1.5.
  std::fprintf(
      out, "  load average at start %.1f, at end %.1f%s\n", machine.load_at_start,
      machine.load_at_end,
      machine.load_at_start > machine.cores / 4.0 || machine.load_at_end > machine.cores / 4.0
          ? " (other work was running: the figures are noisier)"
          : "");
  for (const std::string& note : machine.tool_notes) std::fprintf(out, "  %s\n", note.c_str());
  const RunSettings& settings = results.settings;
  std::fprintf(out,
               "Print and bare cairo: %d pairs a size (%d above 12 MP; up to %d times as many "
               "while the median ratio's 95%% interval is wider than +-%g), timed in turn in one "
               "process per picture after an untimed run of each; img2pdf and convert: %d runs "
               "(%d above 12 MP), fewer where a tool's runs at one size would pass %.0f s, each "
               "beside a Print; memory: %d pairs, each run in a fresh process\n",
               settings.pairs, settings.pairs_above_12mp, settings.pairs_limit_factor,
               settings.ratio_precision, settings.tool_runs, settings.tool_runs_above_12mp,
               settings.tool_seconds_a_size, settings.fresh_pairs);
  // This legend defines the columns that PrintTimes and PrintMemory print, so a change to how one
  // is computed belongs here too.
  std::fprintf(out,
               "times: Print = the call printer.Print(pixels, w, h, \"discard.device\", 0); bare = "
               "byte-order conversion + the same cairo calls, document discarded; tools = the "
               "whole command, PNG in, PDF file out\n"
               "spread = (max - min) / median; fastest = Print's fastest run / bare's fastest; "
               "+ms = the plugin's own share, median of (Print - bare) over the pairs; xPrint = "
               "median of (tool run / the Print beside it); +room = bare's peak plus the "
               "document room\n");
  PrintKind(out, results, PictureKind::kOpaque);
  PrintKind(out, results, PictureKind::kAlpha);
}

void PrintTargets(std::FILE* out, const std::vector<TargetCheck>& targets) {
  std::fprintf(out, "\ntargets\n");
  for (const TargetCheck& target : targets) {
    // `checked` is tested first, so the value of `met` has no effect on a target that was not
    // checked.
    const char* verdict = !target.checked ? "not checked" : target.met ? "met" : "NOT MET";
    std::fprintf(out, "  %-12s %s\n               %s\n", verdict, target.name.c_str(),
                 target.checked ? target.detail.c_str() : "(the run lacks these figures)");
  }
}

}  // namespace bench
