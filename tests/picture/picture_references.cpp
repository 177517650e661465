/*
 * Compares decoded pictures with reference pixels, both held as a text line with the size followed
 * by four bytes a pixel. ExpectAsReferences has a Python tool write the references into a
 * temporary folder, loads all the files in one script run through Loaded, then pairs the two by
 * index and hands them to Difference. The other functions list, name and shorten files.
 */
#include "tests/picture/picture_references.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/run_program.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;

// One kestovar run over every file: each output file gets "W H\n" and the
// pixels, or "refused: " and the message.
const char kLoadAll[] = R"(
for i = 1, #arg, 2 do
  local ok, pixels, w, h = pcall(picture.Load, arg[i])
  local f = assert(io.open(arg[i + 1], 'wb'))
  if ok then f:write(string.format('%d %d\n', w, h), pixels)
  else f:write('refused: ', (pixels:gsub("^.-': ", ''))) end
  f:close()
end
)";

}  // namespace

std::vector<std::string> Loaded(const std::vector<std::string>& files, const std::string& folder) {
  std::vector<std::string> arguments, outputs;
  for (size_t i = 0; i < files.size(); ++i) {
    // Numbered by position, so files of the same name from different folders keep separate
    // outputs.
    outputs.push_back(folder + "/loaded-" + std::to_string(i));
    arguments.push_back(files[i]);
    arguments.push_back(outputs.back());
  }
  // The script catches a refusal with pcall and writes it to that file's output, so a refused
  // picture alone does not make the run fail.
  const ProgramRun outcome = RunScript(kLoadAll, arguments);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  std::vector<std::string> results;
  for (const std::string& output : outputs) results.push_back(ReadFile(output));
  return results;
}

std::string Difference(const std::string& loaded, const std::string& reference, int tolerance) {
  if (loaded.rfind("refused: ", 0) == 0) return loaded;
  const size_t a = loaded.find('\n'), b = reference.find('\n');
  if (a == std::string::npos || b == std::string::npos) return "no picture to compare";
  if (loaded.substr(0, a) != reference.substr(0, b))
    return "size " + loaded.substr(0, a) + ", reference " + reference.substr(0, b);
  int worst = 0;
  size_t worst_at = 0;
  for (size_t i = a + 1; i < loaded.size(); ++i) {
    // A plain char may be signed: 0xFF against 0x00 has to count as 255, not 1.
    const int d = std::abs(static_cast<unsigned char>(loaded[i]) -
                           static_cast<unsigned char>(reference[i - a + b]));
    // With the header "2 1\n", a is 3, so byte 9 is the sixth after the newline and lies in pixel
    // 1. Among equally bad pixels the first is kept.
    if (d > worst) worst = d, worst_at = (i - a - 1) / 4;
  }
  if (worst <= tolerance) return "";
  return "off by " + std::to_string(worst) + " at pixel " + std::to_string(worst_at);
}

void ExpectAsReferences(const std::vector<Case>& cases) {
  // An empty list would otherwise pass without comparing anything.
  ASSERT_FALSE(cases.empty());
  const TempFolder temp;
  const std::string& folder = temp.Path();
  std::vector<std::string> files,
      tool = {"/usr/bin/python3", PICTURE_FIXTURES_DIR "/../reference_pixels.py"};
  for (size_t i = 0; i < cases.size(); ++i) {
    files.push_back(cases[i].file);
    tool.insert(tool.end(),
                {cases[i].how, cases[i].reference, folder + "/ref-" + std::to_string(i)});
  }
  const test_support::ProgramRun made = test_support::RunTool(tool);
  ASSERT_TRUE(made.Succeeded()) << made.error << made.out;
  const std::vector<std::string> loaded = Loaded(files, folder);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string reference = ReadFile(folder + "/ref-" + std::to_string(i));
    EXPECT_EQ(Difference(loaded[i], reference, cases[i].tolerance), "") << cases[i].file;
  }
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Strictly longer, so a file named just ".png" is not matched by that ending.
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      files.push_back(entry.path().string());
  }
  // A directory iterator promises no order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Name(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string CutInHalf(const std::string& file, const TempFolder& temp) {
  const std::string bytes = ReadFile(file);
  // An odd size rounds down: 101 bytes leave 50.
  return temp.Write("half-" + Name(file), bytes.substr(0, bytes.size() / 2));
}

}  // namespace host_test
