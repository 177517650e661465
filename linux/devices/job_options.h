// Job options as lp's -o takes them: "media=iso_a4_210x297mm
// sides=two-sided-long-edge copies=2 print-scaling=fit". libcups parses
// them (cupsParseOptions) and encodes them into the job's request
// (cupsCreateDestJob); they never reach a shell or a command line. Before
// any job is made they are checked against what the destination lists, as
// libcups checks them (cupsCheckDestSupported), and completed so that a
// picture lands whole on the paper.
#ifndef LINUX_DEVICES_JOB_OPTIONS_H
#define LINUX_DEVICES_JOB_OPTIONS_H

#include <cups/cups.h>

#include <string>
#include <string_view>
#include <vector>

namespace devices {

// Options by name, each with the setting it came from, so that a refusal
// can say where to change it. Names compare as libcups compares them
// (ignoring case).
class JobOptions {
 public:
  JobOptions() = default;
  JobOptions(JobOptions&& other) noexcept;
  JobOptions& operator=(JobOptions&& other) noexcept;
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;
  ~JobOptions();

  // Adds the options in `text`, in lp's form (NAME=VALUE or NAME, apart by
  // spaces, quoted or with backslashes as lp takes them; a NAME alone is
  // NAME=true, noNAME is NAME=false). An option named again replaces the one
  // before. `origin` says where the text came from (a setting's name).
  void Add(std::string_view text, std::string_view origin);
  // Sets one option; `origin` as for Add.
  void Set(const char* name, const char* value, std::string_view origin);

  const char* Find(const char* name) const;  // its value, or null
  std::string OriginOf(const char* name) const;

  bool empty() const noexcept { return count_ == 0; }
  int count() const noexcept { return count_; }
  // The array libcups takes (cupsCreateDestJob); null when empty.
  cups_option_t* options() const noexcept { return options_; }

 private:
  void Clear() noexcept;

  int count_ = 0;
  cups_option_t* options_ = nullptr;
  std::vector<std::pair<std::string, std::string>> origins_;  // name, origin
};

// The origin of what CheckJobOptions adds by itself.
inline constexpr const char* kDefaultOrigin = "the default";

// Checks `options` against the destination `info` describes and completes
// them. Every option must be one the destination lists (its NAME-supported)
// with a value it takes: a media name it knows by another name (A4, Letter,
// as PPDs say) becomes its own. When the destination lists print-scaling=fit
// and no print-scaling is given, the job asks for fit, and for the
// destination's default media unless media is given. The options this
// device sets itself (job-name, document-name, document-format) are refused.
// Gives "" when all is well, else one line: `where` "does not take" the
// option, where it came from, and what the destination takes instead.
std::string CheckJobOptions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                            std::string_view where, JobOptions* options);

}  // namespace devices

#endif
