#include "linux/devices/job_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devices {
namespace {

constexpr char kJobPrefix[] = "job-";
constexpr size_t kMostDigits = 18;  // keeps every number inside int64_t
// How often a name taken by someone else is tried past before giving up.
constexpr int kMostCollisions = 10000;

bool StartsWith(const void* data, size_t length, const char* prefix) {
  const size_t prefix_length = std::strlen(prefix);
  return length >= prefix_length && std::memcmp(data, prefix, prefix_length) == 0;
}

// The number in "job-<digits>" or "job-<digits>.<anything>", or -1.
int64_t JobNumberOf(const char* name) {
  if (std::strncmp(name, kJobPrefix, sizeof kJobPrefix - 1) != 0) return -1;
  const char* digits = name + sizeof kJobPrefix - 1;
  int64_t number = 0;
  size_t count = 0;
  for (; digits[count] >= '0' && digits[count] <= '9'; ++count) {
    if (count == kMostDigits) return -1;
    number = number * 10 + (digits[count] - '0');
  }
  if (count == 0 || (digits[count] != '\0' && digits[count] != '.')) return -1;
  return number;
}

int WriteAll(int fd, const unsigned char* data, size_t length, const WriteFunction& write) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A writer that makes no progress would loop forever.
    if (written == 0) return EIO;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

// Writes the whole document to a fresh hidden file in `folder` and makes it
// durable: 0 and the file's path in `temporary`, or an errno (and no file).
int WriteTemporary(const std::string& folder, const void* data, size_t length,
                   const WriteFunction& write, std::string& temporary) {
  temporary = folder + "/.job-XXXXXX.tmp";
  const int fd = mkstemps(temporary.data(), 4);
  if (fd < 0) return errno;
  // mkstemps makes the file private; a spooled document is for a printing
  // system to read, like the folder it is in.
  int error = fchmod(fd, 0644) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, static_cast<const unsigned char*>(data), length, write);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

// Gives `temporary` the name `final_path` unless that name exists: 0, or
// the errno (EEXIST when the name is taken).
int PlaceWithoutReplacing(const std::string& temporary, const std::string& final_path) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces
  // either, and the temporary name goes once the final one exists.
  if (link(temporary.c_str(), final_path.c_str()) != 0) return errno;
  unlink(temporary.c_str());
  return 0;
}

// Holds the folder while a number is chosen and taken. The names differ by
// extension, so a rename that never replaces alone would let two processes
// take one number (job-000007.pdf beside job-000007.ps). Where the file
// system has no such locks the rename still keeps every document.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // also lets go of the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Makes the new name survive a crash as the data already does.
  void SyncNames() const {
    if (fd_ >= 0) fsync(fd_);
  }

 private:
  int fd_;
};

}  // namespace

const char* DocumentExtension(const void* data, size_t length) {
  if (StartsWith(data, length, "%PDF-")) return ".pdf";
  if (StartsWith(data, length, "%!PS")) return ".ps";
  return ".bin";
}

std::string JobFileName(uint64_t number, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%06llu%s", kJobPrefix,
                static_cast<unsigned long long>(number), extension);
  return name;
}

int64_t HighestJobNumber(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return -1;
  int64_t highest = 0;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    highest = std::max(highest, JobNumberOf(entry->d_name));
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0 ? highest : -1;
}

StoredJob StoreJobFile(const std::string& folder, const void* data, size_t length,
                       const WriteFunction& write) {
  StoredJob job;
  std::string temporary;
  job.error = WriteTemporary(folder, data, length, write, temporary);
  if (job.error != 0) return job;

  const char* extension = DocumentExtension(data, length);
  const FolderLock lock(folder);
  int64_t number = HighestJobNumber(folder);
  job.error = number < 0 ? errno : EEXIST;
  for (int collisions = 0; number >= 0 && collisions <= kMostCollisions; ++collisions) {
    job.path = folder + "/" + JobFileName(static_cast<uint64_t>(number + 1), extension);
    job.error = PlaceWithoutReplacing(temporary, job.path);
    if (job.error == 0) {
      lock.SyncNames();
      return job;
    }
    if (job.error != EEXIST) break;
    // Someone else took the name: move past everything stored meanwhile.
    const int64_t highest = HighestJobNumber(folder);
    if (highest < 0) {
      job.error = errno;
      break;
    }
    number = std::max(number + 1, highest);
  }
  unlink(temporary.c_str());
  job.path.clear();
  return job;
}

}  // namespace devices
