/*
 * Collects print options, remembers where each came from, and checks them against what a
 * destination lists. Add parses a text and hands each option to Set, which keeps the libcups array
 * and the list of origins in step. CheckJobOptions needs a destination's details: it takes the
 * options in turn, stops at the first refusal with a line built from the destination's own lists,
 * and otherwise fills in scaling and paper. It changes the caller's set in place, so the checked
 * set is the one to use afterwards.
 */
#include "linux/devices/job_options.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "linux/terminal/shown_text.h"

namespace devices {
namespace {

using terminal::ShownText;

constexpr int kMaxListed = 12;  // values a refusal names
constexpr std::size_t kShownBytes = 64;

bool SameName(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// What this device sets itself, and why an option cannot.
struct SetByDevice {
  const char* name;
  const char* why;
};
constexpr SetByDevice kSetByDevice[] = {
    {"job-name", "the script names its jobs (job.Name)"},
    {"document-name", "the script names its jobs (job.Name)"},
    {"document-format", "the document is PDF"},
};

// Null means the option is free to be given. The same answer refuses an option and keeps it out of
// the list a refusal offers.
const char* SetByDeviceWhy(const std::string& name) {
  for (const SetByDevice& option : kSetByDevice) {
    if (SameName(name, option.name)) return option.why;
  }
  return nullptr;
}

// Frees what cupsParseOptions gave, however the caller leaves.
struct ParsedOptions {
  ParsedOptions() = default;
  ParsedOptions(const ParsedOptions&) = delete;
  ~ParsedOptions() { cupsFreeOptions(count, options); }
  int count = 0;
  cups_option_t* options = nullptr;
};

// The destination's NAME-supported, or null.
ipp_attribute_t* Supported(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                           const std::string& name) {
  return cupsFindDestSupported(http, dest, info, name.c_str());
}

// A collection ("{media-size={...} media-source=tray-1}"): every member must
// be one the destination lists in NAME-supported.
bool TakesMembers(ipp_attribute_t* supported, const std::string& value) {
  // The size test comes first because a lone "{" also reaches this point, and size() - 2 would
  // wrap round for it.
  if (value.size() < 2 || value.back() != '}') return false;
  ParsedOptions members;
  // The outer braces are cut off and the rest parsed as ordinary options: "{media-source=tray-1}"
  // becomes media-source=tray-1.
  members.count = cupsParseOptions(value.substr(1, value.size() - 2).c_str(), 0, &members.options);
  if (members.count == 0) return false;
  for (int i = 0; i < members.count; ++i) {
    // Only the member's name is compared; its value plays no part in the answer.
    if (!ippContainsString(supported, members.options[i].name)) return false;
  }
  return true;
}

bool Takes(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const std::string& name,
           const std::string& value) {
  ipp_attribute_t* supported = Supported(http, dest, info, name);
  if (supported == nullptr) return false;
  if (!value.empty() && value.front() == '{') return TakesMembers(supported, value);
  // job-priority-supported is the number of levels, not the one level taken.
  if (SameName(name, "job-priority") && ippGetValueTag(supported) == IPP_TAG_INTEGER) {
    char* end = nullptr;
    const long level = std::strtol(value.c_str(), &end, 10);
    // The first test refuses text with no number, the second a number with something after it,
    // such as "5x". With 100 levels listed, 1 to 100 pass and 0 and 101 do not.
    return end != value.c_str() && *end == '\0' && level >= 1 &&
           level <= ippGetInteger(supported, 0);
  }
  // Several values ("finishings=4,5"): each must be taken.
  std::size_t start = 0;
  // For "4,5" the first round checks "4" and moves start to 2; the second finds no comma, so
  // substr runs to the end and "5" is the last value checked. A value without a comma takes one
  // round, and so does an empty one.
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string one = value.substr(start, comma - start);
    if (!cupsCheckDestSupported(http, dest, info, name.c_str(), one.c_str())) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string ValueAt(ipp_attribute_t* attribute, int index, const std::string& name) {
  switch (ippGetValueTag(attribute)) {
    case IPP_TAG_INTEGER:
      return std::to_string(ippGetInteger(attribute, index));
    case IPP_TAG_ENUM: {
      const int value = ippGetInteger(attribute, index);
      std::string text = std::to_string(value);
      const char* word = ippEnumString(name.c_str(), value);
      // For a value it has no word for, ippEnumString gives the number as text; the digit test
      // keeps that from being shown twice.
      if (word != nullptr && std::isdigit(static_cast<unsigned char>(word[0])) == 0) {
        text += " (" + ShownText(word, kShownBytes) + ")";
      }
      return text;
    }
    case IPP_TAG_RANGE: {
      int upper = 0;
      const int lower = ippGetRange(attribute, index, &upper);
      return std::to_string(lower) + "-" + std::to_string(upper);
    }
    case IPP_TAG_RESOLUTION: {
      int down = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int across = ippGetResolution(attribute, index, &down, &units);
      std::string text = std::to_string(across);
      // Equal resolutions are shown once, "600dpi", and unequal ones as "600x1200dpi".
      if (down != across) text += "x" + std::to_string(down);
      return text + (units == IPP_RES_PER_CM ? "dpcm" : "dpi");
    }
    case IPP_TAG_BEGIN_COLLECTION:
      return "{...}";
    default: {
      const char* text = ippGetString(attribute, index, nullptr);
      return ShownText(text != nullptr ? text : "", kShownBytes);
    }
  }
}

// "sides: one-sided, two-sided-long-edge"; "no page-ranges" for false.
std::string WhatItTakes(ipp_attribute_t* supported, const std::string& name) {
  const std::string shown = ShownText(name, kShownBytes);
  if (ippGetValueTag(supported) == IPP_TAG_BOOLEAN) return "no " + shown;
  std::string list = shown + ": ";
  const int count = ippGetCount(supported);
  for (int i = 0; i < count && i < kMaxListed; ++i) {
    if (i > 0) list += ", ";
    list += ValueAt(supported, i, name);
  }
  // With 15 values the loop names 12 and this adds "and 3 more".
  if (count > kMaxListed) list += " and " + std::to_string(count - kMaxListed) + " more";
  return list;
}

// The options the destination lists for a job's creation and says what
// it takes for each.
std::string OptionsItTakes(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* names = cupsFindDestSupported(http, dest, info, "job-creation-attributes");
  std::string list;
  const int count = names != nullptr ? ippGetCount(names) : 0;
  for (int i = 0; i < count; ++i) {
    const char* name = ippGetString(names, i, nullptr);
    // A name is left out when offering it would mislead: either the device sets it itself, or it
    // has no supported values listed and Takes would refuse it.
    if (name == nullptr || SetByDeviceWhy(name) != nullptr ||
        Supported(http, dest, info, name) == nullptr) {
      continue;
    }
    list += list.empty() ? "the options " : ", ";
    list += ShownText(name, kShownBytes);
  }
  return list.empty() ? "no options it lists" : list;
}

// Media by the names people and PPDs use (A4, Letter) under the
// destination's own (iso_a4_210x297mm), when it takes that.
const char* MediaItKnows(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                         const std::string& value) {
  pwg_media_t* media = pwgMediaForPPD(value.c_str());
  if (media == nullptr) media = pwgMediaForLegacy(value.c_str());
  if (media == nullptr || media->pwg == nullptr) return nullptr;
  // Knowing the paper's standard name is not enough; the destination must take that name too, else
  // the caller goes on to refuse the value as it was given.
  return Takes(http, dest, info, "media", media->pwg) ? media->pwg : nullptr;
}

}  // namespace

// The other object is left with no array and a count of 0, so its destructor has nothing to free
// and the array keeps one owner.
JobOptions::JobOptions(JobOptions&& other) noexcept
    : count_(std::exchange(other.count_, 0)),
      options_(std::exchange(other.options_, nullptr)),
      origins_(std::move(other.origins_)) {}

JobOptions& JobOptions::operator=(JobOptions&& other) noexcept {
  if (this != &other) {
    // The array held so far is freed before the new one is taken over. The self test above matters
    // here, since clearing first would lose the very options being moved.
    Clear();
    count_ = std::exchange(other.count_, 0);
    options_ = std::exchange(other.options_, nullptr);
    origins_ = std::move(other.origins_);
  }
  return *this;
}

JobOptions::~JobOptions() {
  Clear();
}

void JobOptions::Clear() noexcept {
  cupsFreeOptions(count_, options_);
  count_ = 0;
  options_ = nullptr;
  origins_.clear();
}

void JobOptions::Add(std::string_view text, std::string_view origin) {
  ParsedOptions parsed;
  // The text is copied because a string_view need not end in a zero byte, which cupsParseOptions
  // relies on.
  parsed.count = cupsParseOptions(std::string(text).c_str(), 0, &parsed.options);
  for (int i = 0; i < parsed.count; ++i) {
    Set(parsed.options[i].name, parsed.options[i].value, origin);
  }
}

// Keeps one origin for each option name, ignoring case, so a repeated name replaces both value and
// origin. cupsAddOption may move the array and frees a replaced value, so pointers got earlier
// from options() or Find must not be used after this call.
void JobOptions::Set(const char* name, const char* value, std::string_view origin) {
  for (auto& [known, from] : origins_) {
    if (SameName(known, name)) {
      from = origin;
      count_ = cupsAddOption(name, value, count_, &options_);
      return;
    }
  }
  origins_.emplace_back(name, origin);
  count_ = cupsAddOption(name, value, count_, &options_);
}

const char* JobOptions::Find(const char* name) const {
  return cupsGetOption(name, count_, options_);
}

std::string JobOptions::OriginOf(const char* name) const {
  for (const auto& [known, from] : origins_) {
    if (SameName(known, name)) return from;
  }
  return {};
}

std::string CheckJobOptions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                            std::string_view where, JobOptions* options) {
  // Names and values are copied first: Set may move the array.
  std::vector<std::pair<std::string, std::string>> given;
  for (int i = 0; i < options->count(); ++i) {
    given.emplace_back(options->options()[i].name, options->options()[i].value);
  }
  for (const auto& [name, value] : given) {
    const std::string from = " (" + options->OriginOf(name.c_str()) + ")";
    const std::string shown = ShownText(name, kShownBytes);
    if (const char* why = SetByDeviceWhy(name)) {
      return "the option " + shown + from + " is not taken: " + why;
    }
    if (Takes(http, dest, info, name, value)) continue;
    if (SameName(name, "media")) {
      if (const char* known = MediaItKnows(http, dest, info, value)) {
        // When "A4" is refused as it stands, it is replaced here by iso_a4_210x297mm if the
        // destination takes that. The origin is carried over, so the option still points to the
        // setting it came from.
        options->Set("media", known, options->OriginOf("media"));
        continue;
      }
    }
    ipp_attribute_t* supported = Supported(http, dest, info, name);
    // Null means the option itself is unknown to the destination, so the answer lists options;
    // otherwise only the value was wrong, and the answer lists values.
    if (supported == nullptr) {
      return std::string(where) + " does not take the option " + shown + from + "; it takes " +
             OptionsItTakes(http, dest, info);
    }
    return std::string(where) + " does not take " + shown + "=" + ShownText(value, kShownBytes) +
           from + "; it takes " + WhatItTakes(supported, name);
  }
  // On the paper by default: the whole picture, fitted to the default media.
  if (options->Find("print-scaling") == nullptr &&
      cupsCheckDestSupported(http, dest, info, "print-scaling", "fit")) {
    options->Set("print-scaling", "fit", kDefaultOrigin);
    // Either option already chooses the paper, so the default is added only when both are absent.
    // It is also tied to the fit added above: a job that brings its own print-scaling gets no
    // media from here.
    if (options->Find("media") == nullptr && options->Find("media-col") == nullptr) {
      const char* media = ippGetString(cupsFindDestDefault(http, dest, info, "media"), 0, nullptr);
      // A destination may name no default media, which gives null here; the job then goes on
      // without a media option.
      if (media != nullptr && *media != '\0' &&
          cupsCheckDestSupported(http, dest, info, "media", media)) {
        options->Set("media", media, kDefaultOrigin);
      }
    }
  }
  return {};
}

}  // namespace devices
