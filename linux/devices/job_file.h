// The files spool.device keeps, one per document: job-000001.pdf, ... in a
// unit folder, numbered so that a listing sorted by name is the order in
// which they were stored. A document appears complete under its final name
// or not at all, two processes storing into one folder at once never take
// the same name, and a number once taken is never taken again.
#ifndef LINUX_DEVICES_JOB_FILE_H
#define LINUX_DEVICES_JOB_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "linux/devices/spool_location.h"

namespace devices {

// Writes up to `length` bytes to `fd` as write(2) does: the count written,
// or -1 with errno set. Short counts and EINTR are the caller's to retry.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t length)>;

// ".pdf" for "%PDF-", ".ps" for "%!PS", else ".bin".
const char* DocumentExtension(const void* data, size_t length);

// "job-000042.pdf" for 42 and ".pdf".
std::string JobFileName(uint64_t number, const char* extension);

struct StoredJob {
  int error = 0;     // 0 when stored, else the errno of the step that failed
  std::string why;   // when not empty, says why in place of the errno
  std::string path;  // the stored file, when stored
};

// Stores data[0, length) as the next job file in `unit`, writing through
// `write`: the number after the last one the unit ever took. The document
// is written to an unnamed file first, so that neither a failure nor the
// death of the process leaves anything in the folder; it gets its name
// only once it is complete and durable.
StoredJob StoreJobFile(const UnitFolder& unit, const void* data, size_t length,
                       const WriteFunction& write);

}  // namespace devices

#endif
