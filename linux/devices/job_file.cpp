#include "linux/devices/job_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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

int PlaceHiddenWithoutReplacing(int folder, const std::string& temporary, const std::string& name);

// The document being written: an unnamed file in the folder (O_TMPFILE),
// which the kernel removes by itself if the process dies before it is
// named; or, where the file system has no unnamed files, a hidden one.
struct Unfinished {
  int fd = -1;
  std::string hidden;  // the hidden file's name in the folder; empty for an unnamed file
};

// ".job-1a2b3c4d5e6f.tmp": a name nobody can guess ahead.
std::string HiddenName() {
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const uint64_t fallback = static_cast<uint64_t>(getpid()) * 2654435761u ^
                              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&random));
    std::memcpy(random, &fallback, sizeof random);
  }
  char name[32];
  std::snprintf(name, sizeof name, ".job-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1],
                random[2], random[3], random[4], random[5]);
  return name;
}

int OpenUnfinished(int folder, Unfinished& file) {
  file.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (file.fd >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT) return errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.hidden = HiddenName();
    file.fd = openat(folder, file.hidden.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  file.hidden.clear();
  return errno;
}

void DiscardUnfinished(int folder, Unfinished& file) {
  if (file.fd >= 0) close(file.fd);
  if (!file.hidden.empty()) unlinkat(folder, file.hidden.c_str(), 0);
  file = Unfinished{};
}

// Writes the whole document to an unfinished file in `folder` and makes it
// durable: 0 with the file open in `file`, or an errno (and no file).
int WriteUnfinished(int folder, const void* data, size_t length, const WriteFunction& write,
                    Unfinished& file) {
  int error = OpenUnfinished(folder, file);
  if (error != 0) return error;
  // A spooled document is for a printing system to read, like the folder
  // it is in, whatever the umask.
  error = fchmod(file.fd, 0644) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(file.fd, static_cast<const unsigned char*>(data), length, write);
  if (error == 0 && fsync(file.fd) != 0) error = errno;
  if (error != 0) DiscardUnfinished(folder, file);
  return error;
}

// Gives the unfinished file the name `name` in `folder` unless that name
// exists: 0, or the errno (EEXIST when the name is taken).
int PlaceWithoutReplacing(int folder, const Unfinished& file, const std::string& name) {
  if (file.hidden.empty()) {
    // linkat never replaces; naming the file through /proc needs no
    // privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  }
  return PlaceHiddenWithoutReplacing(folder, file.hidden, name);
}

// Gives the hidden file `temporary` the name `name` unless that name
// exists: 0, or the errno (EEXIST when the name is taken).
int PlaceHiddenWithoutReplacing(int folder, const std::string& temporary, const std::string& name) {
  if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces
  // either, and the temporary name goes once the final one exists.
  if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return errno;
  unlinkat(folder, temporary.c_str(), 0);
  return 0;
}

// Holds the folder while a number is chosen and taken. The names differ by
// extension, so a rename that never replaces alone would let two processes
// take one number (job-000007.pdf beside job-000007.ps). Where the file
// system has no such locks the rename still keeps every document.
class FolderLock {
 public:
  explicit FolderLock(int folder) : fd_(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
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

namespace {

// The highest number among the job files in the open folder `folder` (0
// when there are none), or -1 with errno set when it cannot be read.
int64_t HighestJobNumber(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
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

// Opens the unit's last-job file with `flags`: the descriptor, or -1 with
// errno set (and `why` set when something other than a regular file of one
// name is there). Others may write the spool root, so the name is not
// followed and a FIFO is not waited on.
int OpenLastJobFile(const UnitFolder& unit, int flags, std::string* why) {
  const std::string name = unit.LastJobName();
  const int fd =
      openat(unit.Root(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat status;
  const bool opened = fd >= 0;
  const int error = opened ? 0 : errno;
  const bool seen = opened ? fstat(fd, &status) == 0
                           : fstatat(unit.Root(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (seen && (!S_ISREG(status.st_mode) || status.st_nlink != 1)) {
    *why = unit.LastJobPath() +
           (S_ISLNK(status.st_mode)    ? " is a symbolic link"
            : !S_ISREG(status.st_mode) ? " is not a regular file"
                                       : " has other names (hard links)") +
           ", which the spool does not use: remove it";
    if (opened) close(fd);
    errno = EPERM;
    return -1;
  }
  errno = error;
  return fd;
}

// The last number the unit's jobs took (0 when none was kept), or -1 with
// errno set. The file is used only when it is a regular file of one name:
// a symbolic link, FIFO or device there is refused (-1, with `why` saying
// so), never followed or waited on.
int64_t ReadLastJobNumber(const UnitFolder& unit, std::string* why) {
  const int fd = OpenLastJobFile(unit, O_RDONLY, why);
  if (fd < 0) return errno == ENOENT && why->empty() ? 0 : -1;
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  const int error = got < 0 ? errno : 0;
  close(fd);
  if (got < 0) {
    errno = error;
    return -1;
  }
  // A number cut short by a crash reads as less; the folder's own highest
  // number is taken beside it.
  int64_t number = 0;
  for (size_t i = 0; i < kMostDigits && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// Written in one write of a fixed length, so that the file never holds a
// mix of two numbers.
int WriteLastJobNumber(const UnitFolder& unit, int64_t number, std::string* why) {
  const int fd = OpenLastJobFile(unit, O_WRONLY | O_CREAT, why);
  if (fd < 0) return errno;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%018lld\n", static_cast<long long>(number));
  int error = pwrite(fd, text, size_t(length), 0) == length ? 0 : (errno != 0 ? errno : EIO);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The number the next job takes: past the last one ever taken in the unit
// and past every job in the folder. -1 with errno when neither can be read.
int64_t NextJobNumber(const UnitFolder& unit, int64_t at_least, std::string* why) {
  const int64_t last = ReadLastJobNumber(unit, why);
  if (last < 0) return -1;
  const int64_t highest = HighestJobNumber(unit.Folder());
  if (highest < 0) return -1;
  return std::max({last, highest, at_least}) + 1;
}

}  // namespace

StoredJob StoreJobFile(const UnitFolder& unit, const void* data, size_t length,
                       const WriteFunction& write) {
  StoredJob job;
  Unfinished file;
  const int folder = unit.Folder();
  job.error = WriteUnfinished(folder, data, length, write, file);
  if (job.error != 0) return job;

  const char* extension = DocumentExtension(data, length);
  const FolderLock lock(folder);
  int64_t number = 0;
  for (int collisions = 0; collisions <= kMostCollisions; ++collisions) {
    number = NextJobNumber(unit, number, &job.why);
    if (number < 0) {
      job.error = errno;
      break;
    }
    // Taken before the name is: a number is never given twice, even when
    // this process dies before the file is named or the job is removed.
    job.error = WriteLastJobNumber(unit, number, &job.why);
    if (job.error != 0) break;
    const std::string name = JobFileName(static_cast<uint64_t>(number), extension);
    job.path = unit.Path() + "/" + name;
    job.error = PlaceWithoutReplacing(folder, file, name);
    if (job.error == 0) {
      lock.SyncNames();
      file.hidden.clear();  // now the job's own name
      DiscardUnfinished(folder, file);
      return job;
    }
    // EEXIST: someone else took the name (without the lock); go past it.
    if (job.error != EEXIST) break;
  }
  DiscardUnfinished(folder, file);
  job.path.clear();
  return job;
}

}  // namespace devices
