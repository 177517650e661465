#include "linux/devices/spool_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace devices {
namespace {

constexpr const char* kSpoolVariable = "KESTOVAR_SPOOL";
constexpr const char* kDefaultRoot = "./spool";

std::string WorkingDirectory() {
  // glibc sizes the buffer itself when given none.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

// Drops empty and "." components, which name nothing; ".." stays, because
// through a symbolic link it does not undo the component before it.
std::string WithoutEmptyComponents(const std::string& path) {
  std::string result;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty() && component != ".") result += "/" + component;
    start = end + 1;
  }
  return result.empty() ? "/" : result;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string SpoolRoot() {
  const char* setting = std::getenv(kSpoolVariable);
  std::string root = (setting != nullptr && setting[0] != '\0') ? setting : kDefaultRoot;
  if (root[0] != '/') {
    const std::string cwd = WorkingDirectory();
    if (cwd.empty()) return std::string();
    root = cwd + "/" + root;
  }
  return WithoutEmptyComponents(root);
}

std::string UnitFolderName(ULONG unit) {
  return "unit" + std::to_string(static_cast<LONG>(unit));
}

int PrepareFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return EINVAL;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    // Another process may create the same folder at the same moment.
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    if (!IsFolder(prefix)) return ENOTDIR;
    if (slash == std::string::npos) break;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace devices
