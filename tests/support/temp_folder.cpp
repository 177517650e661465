/*
 * Makes a uniquely named folder, reads and writes files in it as raw bytes, and deletes it on
 * destruction. A non-empty path_ marks ownership: moving hands the path over, and the destructor
 * skips an object without one.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace test_support {

TempFolder::TempFolder() {
  std::error_code error;
  std::string base = std::filesystem::temp_directory_path(error).string();
  // Ghostscript reads '%' in an output path as a page number pattern.
  if (error || base.find('%') != std::string::npos) base = "/tmp";
  // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
  std::string pattern = base + "/printer-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from string may keep its text; without the clear, both objects could delete the
  // folder.
  other.path_.clear();
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = File(name);
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return file.good() ? path : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string TempFolder::Read(const std::string& name) const {
  return ReadFile(File(name));
}

}  // namespace test_support
