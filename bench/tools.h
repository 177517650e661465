// The whole-command tools the plugin is compared with: img2pdf and
// ImageMagick's convert, each turning the PNG of a picture into a PDF.
#ifndef BENCH_TOOLS_H
#define BENCH_TOOLS_H

#include <optional>
#include <string>
#include <vector>

#include "bench/process_run.h"

namespace bench {

struct Tool {
  std::string name;  // "img2pdf" or "convert"
  std::string path;
  std::string version;  // its own words, e.g. "0.4.4"
  std::vector<std::string> extra_env;
  std::string bind_file;  // see ProcessSpec
  std::string bind_target;
  std::string note;  // how it is run, when that needs saying
};

// The command that makes `pdf` from `png`, output to `stderr_file`.
ProcessSpec ToolCommand(const Tool& tool, const std::string& png, const std::string& pdf,
                        const std::string& stderr_file);

// img2pdf from PATH; nothing when it is not installed (`why` says so).
std::optional<Tool> FindImg2pdf(std::string* why);

// ImageMagick's convert (an ELF program named convert on PATH; stand-ins
// that are scripts are passed over), run with MAGICK_CONFIGURE_PATH naming
// `policy_dir`. Where the system's policy still refuses PDF output (a file
// on the configure path that says "none" ends ImageMagick's check, and the
// system's file is read after ours), the command also sees our policy file
// in place of the system's, in its own mount namespace. `probe_png` is a
// small picture to try it on, `work_dir` a folder for the try's output.
std::optional<Tool> FindConvert(const std::string& policy_dir, const std::string& probe_png,
                                const std::string& work_dir, std::string* why);

}  // namespace bench

#endif
