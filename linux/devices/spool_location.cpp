/*
 * Settles where a unit's documents go and hands back open descriptors for that place. SpoolRoot
 * turns the setting into an absolute path, UnitFolderName makes the one component a script can
 * influence, and OpenUnitFolder creates and opens both levels. The resulting UnitFolder owns two
 * descriptors and can be moved but not copied. Symbolic links are followed down to the root and
 * refused for the unit folder itself.
 */
#include "linux/devices/spool_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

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
  // Running while start equals the size lets the last component through: for "/a/./b/" the pieces
  // are "", "a", ".", "b" and "", and the result is "/a/b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty() && component != ".") result += "/" + component;
    start = end + 1;
  }
  // A path of slashes and dots alone leaves nothing, and that is the root folder.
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
  // With the default and a working directory of /home/u this joins to "/home/u/./spool", which the
  // clean-up below turns into "/home/u/spool".
  if (root[0] != '/') {
    const std::string cwd = WorkingDirectory();
    if (cwd.empty()) return std::string();
    root = cwd + "/" + root;
  }
  return WithoutEmptyComponents(root);
}

std::string UnitFolderName(ULONG unit) {
  // The cast makes large values negative: 4294967293 becomes "unit-3".
  return "unit" + std::to_string(static_cast<LONG>(unit));
}

namespace {

// Creates `folder` (absolute) and any missing parents, following what is
// there: the root is the user's own setting.
int PrepareRoot(const std::string& folder) {
  // An empty path is what SpoolRoot returns when it found no working directory, so that failure
  // surfaces here as EINVAL.
  if (folder.empty() || folder[0] != '/') return EINVAL;
  // For "/a/b" the prefixes are "/a" and then, with slash at npos, the whole path. The break must
  // come before the step expression, since npos + 1 would wrap to 0 and start over.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    // Another process may create the same folder at the same moment.
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    // EEXIST is also reported for a plain file, so only this check proves that the prefix is a
    // folder or a link to one.
    if (!IsFolder(prefix)) return ENOTDIR;
    if (slash == std::string::npos) break;
  }
  return 0;
}

}  // namespace

// The member initializers have already set both descriptors to -1, so the assignment finds nothing
// to close.
UnitFolder::UnitFolder(UnitFolder&& other) noexcept {
  *this = std::move(other);
}

UnitFolder& UnitFolder::operator=(UnitFolder&& other) noexcept {
  if (this != &other) {
    if (root_ >= 0) close(root_);
    if (folder_ >= 0) close(folder_);
    // Leaving -1 behind keeps the other object's destructor from closing descriptors that now
    // belong to this one.
    root_ = std::exchange(other.root_, -1);
    folder_ = std::exchange(other.folder_, -1);
    root_path_ = std::move(other.root_path_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
  }
  return *this;
}

UnitFolder::~UnitFolder() {
  if (root_ >= 0) close(root_);
  if (folder_ >= 0) close(folder_);
}

std::string PathInRoot(const std::string& root, const std::string& name) {
  return (root == "/" ? "" : root) + "/" + name;
}

std::string UnitFolder::LastJobPath() const {
  return PathInRoot(root_path_, LastJobName());
}

int OpenUnitFolder(const std::string& root, const std::string& name, UnitFolder* unit,
                   std::string* why) {
  // Everything is built in a local object, so *unit changes only on success and an early return
  // closes whatever was opened. Each returned errno is copied before that destructor runs.
  UnitFolder opened;
  opened.root_path_ = root;
  opened.name_ = name;
  opened.path_ = PathInRoot(root, name);
  int error = PrepareRoot(root);
  if (error != 0) return error;
  opened.root_ = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened.root_ < 0) return errno;
  if (mkdirat(opened.root_, name.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  opened.folder_ =
      openat(opened.root_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened.folder_ < 0) {
    // Saved first, because the fstatat below may overwrite errno.
    error = errno;
    struct stat status;
    if (fstatat(opened.root_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
      *why = "it is a symbolic link, which the spool does not follow";
    }
    return error;
  }
  // Making a file in a folder takes both write and search permission. Asking through the
  // descriptor tests the folder that was opened, even if its name has since been given to another.
  if (faccessat(opened.folder_, ".", W_OK | X_OK, 0) != 0) return errno;
  *unit = std::move(opened);
  return 0;
}

}  // namespace devices
