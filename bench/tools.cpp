/*
 * Finds the external PDF makers and builds the command line that runs each. img2pdf is taken as
 * the first match on PATH, while convert must also prove itself by turning the probe picture into
 * a PDF. That trial starts with our policy folder alone and, if it fails, is repeated with one
 * system policy file at a time replaced. The arrangement that worked stays in the returned Tool,
 * from which ToolCommand builds later commands in the same way.
 */
#include "bench/tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace bench {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  // Folders usually carry execute permission too, so the regular-file test keeps them out.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

bool IsElfFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[4] = {};
  // A script starts with other bytes, and a file under four bytes falls short in fread, so both
  // are rejected.
  const bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\177ELF", 4) == 0;
  std::fclose(file);
  return elf;
}

// Every executable called `name` on PATH, in PATH's order.
std::vector<std::string> OnPath(const std::string& name) {
  std::vector<std::string> found;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry is skipped, although a shell would read it as the current folder.
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) found.push_back(candidate);
  }
  return found;
}

// The first line the command writes to stdout.
std::string FirstLine(const std::vector<std::string>& argv) {
  ProcessSpec spec;
  spec.argv = argv;
  spec.stderr_file = "/dev/null";
  const std::string output = RunProcess(spec).output;
  return output.substr(0, output.find('\n'));
}

// `index` counts from 0: word 1 of "img2pdf 0.4.4" is "0.4.4". A line with too few words gives an
// empty string.
std::string Word(const std::string& line, size_t index) {
  std::istringstream words(line);
  std::string word;
  for (size_t i = 0; i <= index; ++i) {
    if (!(words >> word)) return "";
  }
  return word;
}

// The policy files ImageMagick reads, as `convert -list policy` names them.
std::vector<std::string> PolicyFiles(const Tool& tool) {
  ProcessSpec spec;
  spec.argv = {tool.path, "-list", "policy"};
  // Our own policy folder is on the configure path here too, so our file can be listed;
  // FindConvert leaves it out.
  spec.extra_env = tool.extra_env;
  spec.stderr_file = "/dev/null";
  std::vector<std::string> files;
  std::istringstream lines(RunProcess(spec).output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Path: ", 0) != 0) continue;
    const std::string file = line.substr(6);
    bool known = false;
    // A file listed twice is kept once, at its first place, so FindConvert tries no replacement
    // twice.
    for (const std::string& seen : files) known = known || seen == file;
    if (!known) files.push_back(file);
  }
  return files;
}

bool MakesPdf(const Tool& tool, const std::string& png, const std::string& work_dir) {
  const std::string pdf = work_dir + "/probe.pdf";
  const ProcessResult result = RunProcess(ToolCommand(tool, png, pdf, "/dev/null"));
  struct stat status;
  // Exit status alone does not count; the PDF must exist and hold bytes. Removing it after the try
  // keeps a leftover from passing the next one.
  const bool made = result.Succeeded() && stat(pdf.c_str(), &status) == 0 && status.st_size > 0;
  std::remove(pdf.c_str());
  return made;
}

}  // namespace

ProcessSpec ToolCommand(const Tool& tool, const std::string& png, const std::string& pdf,
                        const std::string& stderr_file) {
  ProcessSpec spec;
  if (tool.name == "img2pdf") {
    spec.argv = {tool.path, png, "-o", pdf};
  } else {
    spec.argv = {tool.path, png, pdf};
  }
  spec.extra_env = tool.extra_env;
  spec.stderr_file = stderr_file;
  spec.bind_file = tool.bind_file;
  spec.bind_target = tool.bind_target;
  return spec;
}

std::optional<Tool> FindImg2pdf(std::string* why) {
  const std::vector<std::string> found = OnPath("img2pdf");
  if (found.empty()) {
    *why = "img2pdf is not installed";
    return std::nullopt;
  }
  Tool tool;
  tool.name = "img2pdf";
  tool.path = found.front();
  tool.version = Word(FirstLine({tool.path, "--version"}), 1);
  return tool;
}

std::optional<Tool> FindConvert(const std::string& policy_dir, const std::string& probe_png,
                                const std::string& work_dir, std::string* why) {
  std::vector<std::string> candidates = OnPath("convert");
  // Matters only when PATH offers no ELF convert; a duplicate does no harm, as the search stops at
  // the first match.
  candidates.push_back("/usr/bin/convert");
  Tool tool;
  tool.name = "convert";
  for (const std::string& candidate : candidates) {
    if (IsExecutableFile(candidate) && IsElfFile(candidate)) {
      tool.path = candidate;
      break;
    }
  }
  if (tool.path.empty()) {
    *why = "ImageMagick is not installed";
    return std::nullopt;
  }
  const std::string version_line = FirstLine({tool.path, "-version"});
  tool.version = Word(version_line, 2) + " " + Word(version_line, 3);
  tool.extra_env = {"MAGICK_CONFIGURE_PATH=" + policy_dir};
  if (MakesPdf(tool, probe_png, work_dir)) return tool;

  const std::string ours = policy_dir + "/policy.xml";
  for (const std::string& file : PolicyFiles(tool)) {
    // Replacing our file with itself would change nothing, and an entry that is not an absolute
    // path names no file to bind over.
    if (file == ours || file.find('/') != 0) continue;
    tool.bind_file = ours;
    tool.bind_target = file;
    if (MakesPdf(tool, probe_png, work_dir)) {
      tool.note = "the system's " + file +
                  " refuses PDF after ours is read, so the command sees ours in its place (in a "
                  "mount namespace of its own; the system's file is unchanged)";
      return tool;
    }
  }
  *why =
      "ImageMagick refuses PDF output under the system's policy, and the benchmark could not "
      "give the command its own (that needs root)";
  return std::nullopt;
}

}  // namespace bench
