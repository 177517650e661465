/*
 * Turns benchmark results into a fixed list of verdicts, each with the figures behind it. A check
 * picks the pictures or tools it needs, reduces their runs to medians and hands one comparison per
 * picture to a shared accumulator. Whatever lacks its figures is passed over, so a check that
 * finds nothing comes back with `checked` false rather than as a judged miss.
 */
#include "bench/targets.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace bench {
namespace {

// Takes a single double, so callers join several pieces for a text with more figures; a longer
// result is cut to 63 characters.
std::string Format(const char* format, double a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string SizeLabel(const PictureResult& picture) {
  return std::string(PictureKindName(picture.kind)) + " " +
         Format("%g MP", picture.size.megapixels);
}

const PictureResult* Find(const BenchResults& results, PictureKind kind, double megapixels) {
  for (const PictureResult& picture : results.pictures) {
    // The nominal megapixels must match exactly: a picture of 11.9 MP does not stand in for 12.
    if (picture.kind == kind && picture.size.megapixels == megapixels) return &picture;
  }
  return nullptr;
}

const ToolRuns* FindTool(const PictureResult& picture, const std::string& name) {
  for (const ToolRuns& tool : picture.tools) {
    if (tool.name == name && tool.Usable()) return &tool;
  }
  return nullptr;
}

// The first call turns `met` true, and from then on a call can only lower it: true, false, true
// ends as false. Details are joined in call order.
void Add(TargetCheck* check, bool met, const std::string& detail) {
  if (!check->checked) check->met = true;
  check->checked = true;
  check->met = check->met && met;
  if (!check->detail.empty()) check->detail += "; ";
  check->detail += detail;
}

TargetCheck RatioToBare(const BenchResults& results) {
  TargetCheck check;
  check.name = "Print / bare cairo <= 1.05 (median) at every size from 1 MP up";
  for (const PictureResult& picture : results.pictures) {
    if (picture.size.megapixels < 1.0 || picture.ratios.empty()) continue;
    const double median = SpreadOf(picture.ratios).median;
    const Interval interval = MedianInterval(picture.ratios);
    // Only the median decides; the interval is there for the reader. The unrounded value is
    // compared, so 1.0504 prints as 1.050 and still misses.
    Add(&check, median <= 1.05,
        SizeLabel(picture) + Format(" %.3f", median) + " (" +
            std::to_string(picture.ratios.size()) + " pairs," + Format(" 95%% %.3f", interval.low) +
            Format("-%.3f)", interval.high));
  }
  return check;
}

TargetCheck FasterThan(const BenchResults& results, const std::string& tool_name, double factor) {
  TargetCheck check;
  check.name = "Print at least " + Format("%g", factor) + "x as fast as " + tool_name + " at 12 MP";
  for (PictureKind kind : {PictureKind::kOpaque, PictureKind::kAlpha}) {
    const PictureResult* picture = Find(results, kind, 12.0);
    if (picture == nullptr) continue;
    const ToolRuns* tool = FindTool(*picture, tool_name);
    if (tool == nullptr || tool->over_print.empty()) continue;
    // over_print holds tool time over Print time, so larger is better for Print: 1.5, 1.7 and 1.9
    // give 1.7, which meets a factor of 1.6 but not 3.
    const double speedup = SpreadOf(tool->over_print).median;
    Add(&check, speedup >= factor, SizeLabel(*picture) + Format(" %.2fx", speedup));
  }
  return check;
}

TargetCheck PeakWithinRoom(const BenchResults& results) {
  TargetCheck check;
  check.name = "Print's peak memory <= bare cairo's + the document room, every size";
  for (const PictureResult& picture : results.pictures) {
    if (picture.fresh_plugin.empty() || picture.fresh_bare.empty()) continue;
    const double pixels = double(picture.size.Pixels());
    const double plugin = SpreadOfValue(picture.fresh_plugin, "peak_bytes").median;
    const double allowed =
        SpreadOfValue(picture.fresh_bare, "peak_bytes").median + DocumentRoomBytes(picture.size);
    // Whole bytes are compared; dividing both sides by the pixels only makes the detail readable
    // across sizes.
    Add(&check, plugin <= allowed,
        SizeLabel(picture) + Format(" %.1f", plugin / pixels) +
            Format(" <= %.1f B/px", allowed / pixels));
  }
  return check;
}

// 24 MP against 12 MP, as a multiple of twice 12 MP's figure (scaled by
// the exact pixel counts); nothing where the run lacks either.
using GrowthOf = std::optional<double> (*)(const PictureResult& small, const PictureResult& large);

// The median of the growth pairs timed at 24 MP against this 12 MP.
std::optional<double> TimeGrowth(const PictureResult& small, const PictureResult& large) {
  // Growth timed from another size is refused: the pairs say something about `small` only if its
  // pixel count is the one they were timed against.
  if (large.growth.empty() || !large.growth_from ||
      large.growth_from->Pixels() != small.size.Pixels()) {
    return std::nullopt;
  }
  return SpreadOf(large.growth).median;
}

std::optional<double> MemoryGrowth(const PictureResult& small, const PictureResult& large) {
  if (small.fresh_plugin.empty() || large.fresh_plugin.empty()) return std::nullopt;
  const double pixel_ratio = double(large.size.Pixels()) / double(small.size.Pixels());
  // Peaks of 100 MB and 210 MB at exactly double the pixels give 2.1 / 2 = 1.05, or 5% above
  // proportional.
  return SpreadOfValue(large.fresh_plugin, "peak_bytes").median /
         SpreadOfValue(small.fresh_plugin, "peak_bytes").median / pixel_ratio;
}

TargetCheck Linear(const BenchResults& results, const char* what, GrowthOf growth_of) {
  TargetCheck check;
  check.name = std::string("Print's ") + what + " at 24 MP within 10% of twice 12 MP's";
  for (PictureKind kind : {PictureKind::kOpaque, PictureKind::kAlpha}) {
    const PictureResult* small = Find(results, kind, 12.0);
    const PictureResult* large = Find(results, kind, 24.0);
    if (small == nullptr || large == nullptr) continue;
    const std::optional<double> growth = growth_of(*small, *large);
    if (!growth) continue;
    // The band has two sides, so 0.85 misses just as 1.15 does.
    Add(&check, std::fabs(*growth - 1.0) <= 0.10,
        std::string(PictureKindName(kind)) + Format(" %.3f x twice", *growth));
  }
  return check;
}

}  // namespace

std::vector<TargetCheck> CheckTargets(const BenchResults& results) {
  return {RatioToBare(results),
          FasterThan(results, "convert", 1.6),
          FasterThan(results, "img2pdf", 3.0),
          PeakWithinRoom(results),
          Linear(results, "time", &TimeGrowth),
          Linear(results, "peak memory", &MemoryGrowth)};
}

}  // namespace bench
