// The target's plugin file form: a relocatable ELF object for 32-bit
// big-endian PowerPC. This reads and checks such a file and lays out and
// relocates its allocated sections into an image at a given 32-bit address,
// as the target's loader does. It only computes bytes, so it runs (and is
// tested) on any machine; running the image needs a 32-bit PowerPC.
#ifndef LINUX_PLUGIN_LOADING_RELOCATABLE_OBJECT_H
#define LINUX_PLUGIN_LOADING_RELOCATABLE_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// True when `bytes` (the first `size` bytes of a file) begin like an ELF
// relocatable object of any machine: the file is then this form, not a
// shared object for dlopen.
bool LooksLikeRelocatableObject(const unsigned char* bytes, size_t size);

// Where the image's parts lie, as offsets from its start. Each part starts on
// a page of its own so that it can be given its own protection.
struct ImagePart {
  uint32_t begin = 0;
  uint32_t end = 0;  // one past the last byte; begin == end when empty
};

class RelocatableObject {
 public:
  // Reads and checks `file` (kept by reference: it must outlive the object).
  // Lays the allocated sections out in three parts, code, read-only data and
  // writable data, each on a `page_size` boundary. False with `reason` (one
  // line) for a file that is not a well-formed 32-bit big-endian PowerPC
  // relocatable object, loads nothing, has an undefined symbol, or a
  // relocation of a kind other than ADDR32, ADDR16_HA, ADDR16_LO and REL24.
  bool Read(const unsigned char* file, size_t size, uint32_t page_size, std::string* reason);

  // Bytes the image takes: a whole number of pages.
  uint32_t ImageSize() const { return image_size_; }
  const ImagePart& Code() const { return code_; }
  const ImagePart& ReadOnlyData() const { return read_only_; }
  const ImagePart& WritableData() const { return writable_; }

  // Fills `image` (ImageSize() bytes) with the sections, zeros elsewhere,
  // relocated for the image standing at the address `base`. False with
  // `reason` when a relocation's result does not fit its field (a branch out
  // of reach); the image is then not to be used.
  bool Relocate(unsigned char* image, uint32_t base, std::string* reason) const;

 private:
  struct Section {
    uint32_t index;
    uint32_t type;  // SHT_PROGBITS or SHT_NOBITS
    uint32_t file_offset;
    uint32_t size;
    uint32_t align;
    uint32_t part;          // 0 code, 1 read-only data, 2 writable data
    uint32_t image_offset;  // where it is laid out
  };
  struct Symbol {
    int32_t section = -1;  // index into sections_, or -1 for an absolute value
    uint32_t value = 0;
    bool loaded = true;  // false for a symbol of a section that is not loaded
  };
  struct Relocation {
    uint32_t section;  // index into sections_: the section patched
    uint32_t offset;   // in that section
    uint32_t type;
    uint32_t symbol;  // index into symbols_
    int32_t addend;
  };

  // Read's phases, in order; each false with `reason` for what it refuses.
  struct Reading;
  bool ReadFileHeader(Reading* file, std::string* reason);
  bool CollectLoadedSections(Reading* file, uint32_t page_size, std::string* reason);
  bool LayOutParts(uint32_t page_size, std::string* reason);
  bool ReadSymbols(Reading* file, std::string* reason);
  bool ReadRelocations(const Reading& file, std::string* reason);

  std::vector<Section> sections_;
  std::vector<Symbol> symbols_;
  std::vector<Relocation> relocations_;
  const unsigned char* file_ = nullptr;
  uint32_t image_size_ = 0;
  ImagePart code_, read_only_, writable_;
};

}  // namespace host

#endif
