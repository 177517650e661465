// Writes small relocatable ELF objects for 32-bit big-endian PowerPC, the
// target's plugin file form, so that the host's loader can be given good
// files and files broken in exactly one way.
#ifndef TESTS_SUPPORT_ELF_OBJECT_BUILDER_H
#define TESTS_SUPPORT_ELF_OBJECT_BUILDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Section types and flags, relocation kinds and special section numbers as
// the ELF and PowerPC ABI documents number them.
enum : uint32_t { kProgbits = 1, kNobits = 8 };
enum : uint32_t { kWrite = 1, kAlloc = 2, kExec = 4 };
enum : uint32_t { kAddr32 = 1, kAddr16Lo = 4, kAddr16Ha = 6, kAddr14 = 7, kRel24 = 10 };
enum : uint16_t { kUndefined = 0, kAbsolute = 0xFFF1 };

struct ElfSection {
  std::string name;
  uint32_t type = kProgbits;
  uint32_t flags = 0;
  uint32_t align = 4;
  std::vector<unsigned char> bytes;  // the contents (kProgbits)
  uint32_t nobits_size = 0;          // the size (kNobits)
  std::optional<uint32_t> offset;    // a file offset instead of the right one
};

ElfSection Section(const std::string& name, uint32_t type, uint32_t flags, uint32_t align,
                   std::vector<unsigned char> bytes, uint32_t nobits_size = 0);

struct ElfSymbol {
  std::string name;
  uint16_t section;  // a section's number (1 = the first added), kUndefined or kAbsolute
  uint32_t value;
};

struct ElfRelocation {
  uint16_t section;  // the section patched
  uint32_t offset;
  uint32_t type;
  uint32_t symbol;  // a symbol's number (1 = the first added)
  int32_t addend;
};

class ElfObjectBuilder {
 public:
  // Numbers from 1, in the order added.
  uint16_t AddSection(const ElfSection& section);
  uint32_t AddSymbol(const ElfSymbol& symbol);
  void AddRelocation(const ElfRelocation& relocation) { relocations_.push_back(relocation); }

  // The file: header, contents, relocation tables, symbols, names, and the
  // section header table last.
  std::vector<unsigned char> Build() const;

  unsigned char elf_class = 1;  // 32-bit
  unsigned char data = 2;       // big-endian
  uint16_t machine = 20;        // PowerPC

 private:
  std::vector<ElfSection> sections_;
  std::vector<ElfSymbol> symbols_;
  std::vector<ElfRelocation> relocations_;
};

// A small object that uses each relocation kind once or more (the words
// are listed in elf_object_builder.cpp): code .text, read-only .rodata,
// writable .data and .bss, and an unloaded .comment.
struct SampleObject {
  ElfObjectBuilder builder;
  uint16_t text, rodata, data, bss, comment;
  uint32_t entry, helper, message, counter, mark;
};
SampleObject MakeSampleObject();

// Writes `bytes` to the file `path`.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace test_support

#endif
