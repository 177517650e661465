/*
 * Loads a relocatable 32-bit PowerPC object into memory of its own and makes it ready to run. Load
 * reads the file, has RelocatableObject parse it and write its relocated image into a fresh
 * mapping, then sets the page protections. The object's members take over the mapping only once
 * all of that has worked; FindHeader then searches it, and the destructor unmaps it.
 */
#include "linux/plugin_loading/object_plugin.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Far more than any plugin; keeps a wrong file from being read whole.
constexpr off_t kLargestFile = 64 << 20;

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, dev_t* device,
                   ino_t* inode, std::string* reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat status;
  bool ok = fstat(fd, &status) == 0;
  if (!ok) *reason = std::strerror(errno);
  // Tested before the buffer is resized, so a huge file costs no memory.
  if (ok && status.st_size > kLargestFile) {
    *reason = "file too large for a plugin object";
    ok = false;
  }
  if (ok) {
    bytes->resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    // One read may return less than was asked for, so this goes on until the size from fstat is
    // reached. A read of 0 bytes before then means the file has become shorter.
    while (ok && done < bytes->size()) {
      const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        *reason = got < 0 ? std::strerror(errno) : "file shrank while it was read";
        ok = false;
      } else {
        done += static_cast<size_t>(got);
      }
    }
    *device = status.st_dev;
    *inode = status.st_ino;
  }
  close(fd);
  return ok;
}

bool Protect(void* memory, const ImagePart& part, size_t page, int protection) {
  // An empty part has no pages to protect and counts as done.
  if (part.begin == part.end) return true;
  // Only the end is rounded up, so the part must begin on a page boundary, as mprotect requires.
  // With 4 KiB pages, a part from 0x1000 to 0x1234 protects all of page 0x1000, so no other part
  // may share its last page.
  const size_t end = (part.end + page - 1) / page * page;
  return mprotect(static_cast<unsigned char*>(memory) + part.begin, end - part.begin, protection) ==
         0;
}

}  // namespace

bool RunsTargetCode() {
#if (defined(__powerpc__) || defined(__PPC__)) && !defined(__powerpc64__) && \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return true;
#else
  return false;
#endif
}

ObjectPlugin::~ObjectPlugin() {
  if (memory_ != nullptr) munmap(memory_, size_);
}

bool ObjectPlugin::Load(const std::string& path, std::string* reason) {
  std::vector<unsigned char> file;
  if (!ReadWholeFile(path, &file, &device_, &inode_, reason)) return false;
  const long page = sysconf(_SC_PAGESIZE);
  RelocatableObject object;
  // Parsed before the processor is asked about, so a malformed file gets its own reason on every
  // host.
  if (!object.Read(file.data(), file.size(), static_cast<uint32_t>(page), reason)) return false;
  if (!RunsTargetCode()) {
    *reason = "a 32-bit PowerPC object, which this host's processor cannot run";
    return false;
  }
  void* memory =
      mmap(nullptr, object.ImageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    *reason = std::string("cannot map memory for the object: ") + std::strerror(errno);
    return false;
  }
  // Relocate takes a 32-bit base. Nothing is lost in the cast, since only a 32-bit build gets past
  // RunsTargetCode.
  const uintptr_t base = reinterpret_cast<uintptr_t>(memory);
  bool ok =
      object.Relocate(static_cast<unsigned char*>(memory), static_cast<uint32_t>(base), reason);
  if (ok) {
    const ImagePart& code = object.Code();
    // The code was written as data, and PowerPC does not keep its instruction cache in step with
    // such writes by itself.
    __builtin___clear_cache(static_cast<char*>(memory) + code.begin,
                            static_cast<char*>(memory) + code.end);
    ok = Protect(memory, code, static_cast<size_t>(page), PROT_READ | PROT_EXEC) &&
         Protect(memory, object.ReadOnlyData(), static_cast<size_t>(page), PROT_READ);
    if (!ok) *reason = std::string("cannot protect the loaded object: ") + std::strerror(errno);
  }
  if (!ok) {
    // memory_ is not set yet, so the destructor would not free this mapping.
    munmap(memory, object.ImageSize());
    return false;
  }
  memory_ = memory;
  size_ = object.ImageSize();
  read_only_ = object.ReadOnlyData();
  code_ = object.Code();
  return true;
}

HeaderScan ObjectPlugin::FindHeader() const {
  HeaderScan scan;
  const uintptr_t base = reinterpret_cast<uintptr_t>(memory_);
  // Without a loaded object the scan goes back as it was constructed. The parts are offsets into
  // the image, so the base is added to each.
  if (memory_ != nullptr) {
    ScanMemoryForPluginHeader(base + read_only_.begin, base + read_only_.end, &scan);
    KeepLookupInCode(base + code_.begin, base + code_.end, &scan);
  }
  return scan;
}

bool StoreExecBaseAtAddress4(ExecBase* exec, std::string* reason) {
  // The page is mapped once per process. Mapping it again with MAP_FIXED would replace it with a
  // zeroed one; later calls only change the pointer.
  static bool page_zero_mapped = false;
  if (!page_zero_mapped) {
    const long page = sysconf(_SC_PAGESIZE);
    void* zero = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    // The kernel may forbid mappings this low. The flag then stays false, so the next call tries
    // again.
    if (zero == MAP_FAILED) {
      *reason =
          std::string("cannot map page 0 for the exec base at address 4: ") + std::strerror(errno);
      return false;
    }
    page_zero_mapped = true;
  }
  // The compiler must not see the constant address (it would take the store
  // for one through a null pointer).
  uintptr_t address = 4;
  __asm__("" : "+r"(address));
  *reinterpret_cast<ExecBase* volatile*>(address) = exec;
  return true;
}

}  // namespace host
