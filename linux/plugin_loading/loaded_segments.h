// A shared object's load segments as the dynamic loader will map them, seen
// from the file: which addresses will be memory, and which file bytes
// they will hold. The loader reads its tables through those addresses, so
// the check reads them the same way.
#ifndef LINUX_PLUGIN_LOADING_LOADED_SEGMENTS_H
#define LINUX_PLUGIN_LOADING_LOADED_SEGMENTS_H

#include <link.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class LoadedSegments {
 public:
  // `file` (size bytes) must outlive this; every load's file range must
  // already lie within the file.
  LoadedSegments(const unsigned char* file, uint64_t size, std::vector<ElfW(Phdr)> loads);

  // Empty when the loads are in ascending order of address and no two
  // share memory (as the loader maps them, a page at a time); else why not.
  std::string CheckLayout(uint64_t page_size) const;

  // True when [address, address + length) is mapped (memsz, bss included).
  bool Mapped(uint64_t address, uint64_t length) const;

  // The file bytes that [address, address + length) will hold, when that
  // range lies within one load's file-backed part; else null.
  const unsigned char* FileBytes(uint64_t address, uint64_t length) const;

  // How many bytes from `address` on stay within that load's file-backed
  // part: 0 when `address` is not file-backed.
  uint64_t FileBytesFrom(uint64_t address) const;

  // A value of type T read from `address`: false when it is not file-backed.
  template <typename T>
  bool Read(uint64_t address, T* value) const {
    const unsigned char* bytes = FileBytes(address, sizeof(T));
    if (bytes == nullptr) return false;
    __builtin_memcpy(value, bytes, sizeof(T));
    return true;
  }

  const std::vector<ElfW(Phdr)>& Loads() const { return loads_; }

  // The same file seen through its loads that cannot be written: where the
  // loader's tables must lie, so that no relocation can change them under
  // the loader.
  LoadedSegments ReadOnlyPart() const;

 private:
  const unsigned char* file_;
  uint64_t size_;
  std::vector<ElfW(Phdr)> loads_;
};

// Whether [offset, offset + length) lies within `size`, without overflow.
inline bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace host

#endif
