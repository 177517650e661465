/*
 * Answers questions about addresses in a shared object from its load segments and its file bytes.
 * Each lookup finds a single load that holds the whole range, so a range that runs from one load
 * into the next is refused. Mapped goes by the size in memory, FileBytes and FileBytesFrom by the
 * size in the file.
 */
#include "linux/plugin_loading/loaded_segments.h"

#include <elf.h>

#include <utility>

namespace host {

LoadedSegments::LoadedSegments(const unsigned char* file, uint64_t size,
                               std::vector<ElfW(Phdr)> loads)
    : file_(file), size_(size), loads_(std::move(loads)) {}

std::string LoadedSegments::CheckLayout(uint64_t page_size) const {
  for (size_t i = 0; i < loads_.size(); ++i) {
    const ElfW(Phdr)& load = loads_[i];
    // The sum wraps round when the segment passes the top of the address space; the later
    // comparisons need true ends.
    if (load.p_vaddr + load.p_memsz < load.p_vaddr) {
      return "its load segment " + std::to_string(i) + " reaches past the end of memory";
    }
    if (i == 0) continue;
    const ElfW(Phdr)& before = loads_[i - 1];
    const uint64_t before_end = before.p_vaddr + before.p_memsz;
    if (load.p_vaddr < before_end) {
      return "its load segments " + std::to_string(i - 1) + " and " + std::to_string(i) +
             " overlap or are not in ascending order of address";
    }
    // The loader maps whole pages: a page two loads share holds the later
    // one's file bytes, and only when both map the file alike are those the
    // bytes the earlier one expects there (and no zeroed tail lies between).
    const uint64_t later_first_page = load.p_vaddr / page_size * page_size;
    // With 4 KiB pages, a load ending at 0x1800 and one starting at 0x1900 share page 0x1000. That
    // passes only if both have the same distance between address and file offset and the first has
    // no zeroed tail.
    if (later_first_page < before_end) {
      const bool alike = before.p_memsz == before.p_filesz &&
                         before.p_vaddr - before.p_offset == load.p_vaddr - load.p_offset;
      if (!alike) {
        return "its load segments " + std::to_string(i - 1) + " and " + std::to_string(i) +
               " share a page of memory";
      }
    }
  }
  return "";
}

LoadedSegments LoadedSegments::ReadOnlyPart() const {
  std::vector<ElfW(Phdr)> read_only;
  for (const ElfW(Phdr) & load : loads_) {
    if ((load.p_flags & PF_W) == 0) read_only.push_back(load);
  }
  return LoadedSegments(file_, size_, std::move(read_only));
}

bool LoadedSegments::Mapped(uint64_t address, uint64_t length) const {
  for (const ElfW(Phdr) & load : loads_) {
    if (address >= load.p_vaddr && Within(address - load.p_vaddr, length, load.p_memsz)) {
      return true;
    }
  }
  return false;
}

uint64_t LoadedSegments::FileBytesFrom(uint64_t address) const {
  for (const ElfW(Phdr) & load : loads_) {
    // Compared before subtracting, since the difference is unsigned and would wrap.
    if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz) {
      return load.p_filesz - (address - load.p_vaddr);
    }
  }
  return 0;
}

const unsigned char* LoadedSegments::FileBytes(uint64_t address, uint64_t length) const {
  for (const ElfW(Phdr) & load : loads_) {
    if (address >= load.p_vaddr && Within(address - load.p_vaddr, length, load.p_filesz)) {
      // Turns the address into a file offset, then tests it against the file's real size before
      // making a pointer.
      const uint64_t offset = load.p_offset + (address - load.p_vaddr);
      if (!Within(offset, length, size_)) return nullptr;
      return file_ + offset;
    }
  }
  return nullptr;
}

}  // namespace host
