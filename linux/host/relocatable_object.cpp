/*
 * Turns a big-endian 32-bit PowerPC object file into a memory image for a chosen address. Read
 * checks the file, places its loaded sections in three parts (code, read-only, writable), then
 * collects the symbols and last the relocations, each step using the one before. Relocate copies
 * the sections and patches them without checking the indexes again, so it may run only after Read
 * has returned true. Read keeps a pointer to the file's bytes, not a copy: they must stay in place
 * until the last Relocate.
 */
#include "linux/host/relocatable_object.h"

#include <cstring>

namespace host {
namespace {

// ELF32 as the System V ABI and its PowerPC supplement define it. All of a
// file's numbers are big-endian; they are read byte by byte, so this works
// on a machine of either byte order.
constexpr size_t kFileHeaderSize = 52;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 16;
constexpr size_t kRelaSize = 12;

constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kMachinePowerPc = 20;

constexpr uint32_t kSectionProgbits = 1;
constexpr uint32_t kSectionSymtab = 2;
constexpr uint32_t kSectionRela = 4;
constexpr uint32_t kSectionNobits = 8;
constexpr uint32_t kSectionRel = 9;

constexpr uint32_t kFlagWrite = 0x1;
constexpr uint32_t kFlagAlloc = 0x2;
constexpr uint32_t kFlagExec = 0x4;

constexpr uint16_t kUndefinedSection = 0;
// Section numbers from here up are special values, not indexes into the section table.
constexpr uint16_t kReservedSections = 0xFF00;
constexpr uint16_t kAbsoluteSection = 0xFFF1;
constexpr uint16_t kCommonSection = 0xFFF2;

constexpr uint32_t kRelocAddr32 = 1;
constexpr uint32_t kRelocAddr16Lo = 4;
constexpr uint32_t kRelocAddr16Ha = 6;
constexpr uint32_t kRelocRel24 = 10;

// Well above the plugin's few kilobytes, well below a 32-bit address space.
constexpr uint64_t kLargestImage = 64u << 20;

uint16_t Half(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
uint32_t Word(const unsigned char* at) {
  // Widened before shifting: a byte of 0x80 or more shifted left by 24 does not fit a signed int.
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}
void PutHalf(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value);
}
void PutWord(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

std::string Hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Tested at the end so that 0 still yields one digit, "0x0".
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

// Bytes a relocation kind writes, or 0 for a kind this loader refuses.
uint32_t FieldSize(uint32_t type) {
  switch (type) {
    case kRelocAddr32:
    case kRelocRel24:
      return 4;
    case kRelocAddr16Lo:
    case kRelocAddr16Ha:
      return 2;
    default:
      return 0;
  }
}

// A section header, read from a file whose header table is known to lie
// within it.
struct Header {
  uint32_t name, type, flags, offset, size, link, info, align, entsize;
};

Header ReadHeader(const unsigned char* file, uint32_t table, uint32_t index) {
  const unsigned char* at = file + table + size_t{index} * kSectionHeaderSize;
  // The word at offset 12, the section's address, is skipped: the image layout assigns its own.
  return Header{Word(at),      Word(at + 4),  Word(at + 8),  Word(at + 16), Word(at + 20),
                Word(at + 24), Word(at + 28), Word(at + 32), Word(at + 36)};
}

bool InFile(uint64_t offset, uint64_t size, uint64_t file_size) {
  // Subtracts rather than adds, so no sum can wrap. In a file of 100 bytes, offset 90 with size 20
  // fails because 20 > 10.
  return offset <= file_size && size <= file_size - offset;
}

}  // namespace

// A quick test of the magic and the file type alone. Objects for other machines or of the other
// byte order pass too; Read refuses those with a reason. 18 bytes are needed because the type ends
// at byte 17.
bool LooksLikeRelocatableObject(const unsigned char* bytes, size_t size) {
  if (size < 18 || std::memcmp(bytes,
                               "\x7f"
                               "ELF",
                               4) != 0)
    return false;
  // e_type in the file's own byte order (EI_DATA 1: little, 2: big).
  const unsigned type = bytes[5] == 1 ? (bytes[16] | bytes[17] << 8) : (bytes[16] << 8 | bytes[17]);
  return type == kTypeRelocatable;
}

// Starts from an empty object each time, so one object can read several files in turn. After a
// refusal it holds whatever was collected up to that point and must not be relocated.
bool RelocatableObject::Read(const unsigned char* file, size_t size, uint32_t page_size,
                             std::string* reason) {
  *this = RelocatableObject();
  file_ = file;
  auto refuse = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  if (size < kFileHeaderSize) return refuse("truncated: " + std::to_string(size) + " bytes");
  if (std::memcmp(file,
                  "\x7f"
                  "ELF",
                  4) != 0)
    return refuse("not an ELF file");
  if (file[4] != 1) return refuse("not a 32-bit ELF object");
  if (file[5] != 2) return refuse("not a big-endian ELF object");
  if (file[6] != 1 || Word(file + 20) != 1) return refuse("unknown ELF version");
  if (Half(file + 16) != kTypeRelocatable) return refuse("not a relocatable object");
  if (Half(file + 18) != kMachinePowerPc) {
    return refuse("built for machine " + std::to_string(Half(file + 18)) + ", not PowerPC");
  }
  const uint32_t table = Word(file + 32);
  const uint32_t count = Half(file + 48);
  const uint32_t names_index = Half(file + 50);
  if (Half(file + 46) != kSectionHeaderSize) return refuse("unknown section header size");
  if (count == 0) return refuse("no sections");
  // Once this holds, ReadHeader may be called for every index below count. The product is taken in
  // 64 bits so that it cannot wrap.
  if (!InFile(table, uint64_t{count} * kSectionHeaderSize, size)) {
    return refuse("section headers past the end of the file");
  }

  // Names for messages; a file without usable names still loads.
  Header names{};
  if (names_index < count) names = ReadHeader(file, table, names_index);
  const bool have_names = names_index < count && InFile(names.offset, names.size, size);
  auto name_of = [&](uint32_t index) {
    const Header header = ReadHeader(file, table, index);
    if (have_names && header.name < names.size) {
      const char* begin = reinterpret_cast<const char*>(file + names.offset + header.name);
      // A name counts only if its terminating zero lies within the table; otherwise the message
      // uses the section's number.
      const size_t length = strnlen(begin, names.size - header.name);
      if (length < names.size - header.name && length > 0) return std::string(begin, length);
    }
    return "section " + std::to_string(index);
  };

  // Allocated sections in the order of the file, in three parts.
  std::vector<int32_t> laid_out(count, -1);  // section index -> sections_ index
  // Runs parallel to sections_: entry i is the part (0 code, 1 read-only, 2 writable) of
  // sections_[i].
  std::vector<uint32_t> part_of;
  // Index 0 is ELF's null section, so it is skipped here and in the passes below.
  for (uint32_t index = 1; index < count; ++index) {
    const Header header = ReadHeader(file, table, index);
    if ((header.flags & kFlagAlloc) == 0) continue;
    if (header.type != kSectionProgbits && header.type != kSectionNobits) {
      return refuse(name_of(index) + ": loaded section of type " + std::to_string(header.type) +
                    " is not supported");
    }
    // A NOBITS section takes no bytes in the file, so its offset is not checked.
    if (header.type == kSectionProgbits && !InFile(header.offset, header.size, size)) {
      return refuse(name_of(index) + ": section past the end of the file");
    }
    // Parts start on page boundaries, so a page is the strictest alignment the layout can keep.
    // The second test refuses all but powers of two: 12 & 11 is 8, while 0 and 1 pass and mean no
    // alignment.
    if (header.align > page_size || (header.align & (header.align - 1)) != 0) {
      return refuse(name_of(index) + ": alignment " + std::to_string(header.align) +
                    " is not supported");
    }
    if (header.size > kLargestImage) return refuse(name_of(index) + ": section too large");
    laid_out[index] = static_cast<int32_t>(sections_.size());
    sections_.push_back(Section{index, header.type, header.offset, header.size, 0});
    // Exec is tested first: a section both executable and writable goes to the code part.
    part_of.push_back((header.flags & kFlagExec) != 0    ? 0
                      : (header.flags & kFlagWrite) == 0 ? 1
                                                         : 2);
  }
  uint64_t cursor = 0;
  ImagePart* parts[3] = {&code_, &read_only_, &writable_};
  for (uint32_t part = 0; part < 3; ++part) {
    // Each part begins on a fresh page, so no page is shared by two parts. With 4096-byte pages
    // and 0x1234 bytes of code, the read-only part begins at 0x2000.
    cursor = (cursor + page_size - 1) / page_size * page_size;
    parts[part]->begin = static_cast<uint32_t>(cursor);
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (part_of[i] != part) continue;
      const uint64_t align = ReadHeader(file, table, sections_[i].index).align;
      // Rounds up to the section's alignment: a cursor of 10 with alignment 8 moves to 16.
      if (align > 1) cursor = (cursor + align - 1) / align * align;
      sections_[i].image_offset = static_cast<uint32_t>(cursor);
      cursor += sections_[i].size;
      if (cursor > kLargestImage) return refuse("loaded sections too large");
    }
    // The end is not rounded, so the padding up to the next page belongs to no part.
    parts[part]->end = static_cast<uint32_t>(cursor);
  }
  image_size_ = static_cast<uint32_t>((cursor + page_size - 1) / page_size * page_size);

  // The symbol table: every symbol defined, in a loaded section or absolute.
  uint32_t symtab_index = 0;
  // A pass of its own, after the layout: symbols need laid_out to be complete, and a relocation
  // table may stand before the symbol table in the file.
  for (uint32_t index = 1; index < count; ++index) {
    const Header header = ReadHeader(file, table, index);
    if (header.type != kSectionSymtab) continue;
    if (symtab_index != 0) return refuse("more than one symbol table");
    symtab_index = index;
    if (header.entsize != kSymbolSize || header.size % kSymbolSize != 0) {
      return refuse(name_of(index) + ": malformed symbol table");
    }
    if (!InFile(header.offset, header.size, size)) {
      return refuse(name_of(index) + ": section past the end of the file");
    }
    Header strings{};
    if (header.link < count) strings = ReadHeader(file, table, header.link);
    const bool have_strings = header.link < count && InFile(strings.offset, strings.size, size);
    auto symbol_name = [&](uint32_t name) {
      if (!have_strings || name >= strings.size) return std::string("?");
      const char* begin = reinterpret_cast<const char*>(file + strings.offset + name);
      return std::string(begin, strnlen(begin, strings.size - name));
    };
    const uint32_t symbols = header.size / kSymbolSize;
    symbols_.resize(symbols);
    // Symbol 0 is ELF's null symbol and keeps its default values; its section number would make
    // the test below refuse every file.
    for (uint32_t i = 1; i < symbols; ++i) {
      const unsigned char* at = file + header.offset + size_t{i} * kSymbolSize;
      const uint16_t where = Half(at + 14);
      Symbol& symbol = symbols_[i];
      symbol.value = Word(at + 4);
      // Nothing here supplies outside symbols, so one undefined symbol refuses the file even if no
      // relocation uses it.
      if (where == kUndefinedSection) {
        return refuse("undefined symbol " + symbol_name(Word(at)));
      }
      if (where == kAbsoluteSection) continue;
      if (where == kCommonSection) return refuse("common symbol " + symbol_name(Word(at)));
      // Must follow the tests for absolute and common symbols, whose numbers also lie in the
      // reserved range.
      if (where >= kReservedSections || where >= count) {
        return refuse("symbol " + symbol_name(Word(at)) + " in unknown section " +
                      std::to_string(where));
      }
      symbol.section = laid_out[where];  // not loaded: refused when used
      // A value equal to the size is accepted: a label may mark the section's end.
      if (symbol.section >= 0 && symbol.value > sections_[symbol.section].size) {
        return refuse("symbol " + symbol_name(Word(at)) + " lies outside its section");
      }
      symbol.loaded = symbol.section >= 0;
    }
  }

  // Relocations of the loaded sections.
  for (uint32_t index = 1; index < count; ++index) {
    const Header header = ReadHeader(file, table, index);
    if (header.type == kSectionRel)
      return refuse(name_of(index) + ": REL relocations are not supported");
    if (header.type != kSectionRela) continue;
    if (header.info >= count) return refuse(name_of(index) + ": relocates an unknown section");
    if (laid_out[header.info] < 0) continue;  // e.g. debugging information
    // The relocations' symbol numbers are looked up in symbols_, so they must refer to the very
    // table it was filled from.
    if (header.link != symtab_index || symtab_index == 0) {
      return refuse(name_of(index) + ": no symbol table for its relocations");
    }
    if (header.entsize != kRelaSize || header.size % kRelaSize != 0) {
      return refuse(name_of(index) + ": malformed relocation table");
    }
    if (!InFile(header.offset, header.size, size)) {
      return refuse(name_of(index) + ": section past the end of the file");
    }
    const uint32_t patched = static_cast<uint32_t>(laid_out[header.info]);
    const std::string target = name_of(header.info);
    for (uint32_t i = 0; i < header.size / kRelaSize; ++i) {
      const unsigned char* at = file + header.offset + size_t{i} * kRelaSize;
      // The second word packs two numbers: the low 8 bits are the type, the upper 24 the symbol.
      // 0x0000030A means type 10 against symbol 3.
      Relocation relocation{patched, Word(at), Word(at + 4) & 0xFF, Word(at + 4) >> 8,
                            static_cast<int32_t>(Word(at + 8))};
      const std::string place = target + "+" + Hex(relocation.offset);
      const uint32_t field = FieldSize(relocation.type);
      if (field == 0) {
        return refuse("relocation type " + std::to_string(relocation.type) + " at " + place +
                      " is not supported");
      }
      // A NOBITS section has no contents to patch. Elsewhere the whole field must fit: a 4-byte
      // field in a 16-byte section may start at 12 at the latest.
      if (sections_[patched].type == kSectionNobits ||
          !InFile(relocation.offset, field, sections_[patched].size)) {
        return refuse("relocation at " + place + " lies outside its section");
      }
      if (relocation.symbol >= symbols_.size()) {
        return refuse("relocation at " + place + " names an unknown symbol");
      }
      const Symbol& symbol = symbols_[relocation.symbol];
      if (!symbol.loaded) {
        return refuse("relocation at " + place + " refers to a section that is not loaded");
      }
      relocations_.push_back(relocation);
    }
  }
  return true;
}

// Writes to `image`, which must have room for image_size_ bytes, but computes addresses as if it
// stood at `base`; the two may differ. Each call starts again from the file's bytes, so the same
// object can be relocated for several bases. When it returns false, the image is only partly
// patched.
bool RelocatableObject::Relocate(unsigned char* image, uint32_t base, std::string* reason) const {
  // Gives NOBITS sections their zeros and clears the padding between sections.
  std::memset(image, 0, image_size_);
  for (const Section& section : sections_) {
    if (section.type == kSectionProgbits) {
      std::memcpy(image + section.image_offset, file_ + section.file_offset, section.size);
    }
  }
  for (const Relocation& relocation : relocations_) {
    const Section& section = sections_[relocation.section];
    const Symbol& symbol = symbols_[relocation.symbol];
    // Without a section the value is an address already and does not move with `base`.
    const uint32_t symbol_address =
        symbol.section < 0 ? symbol.value
                           : base + sections_[symbol.section].image_offset + symbol.value;
    // Unsigned arithmetic wraps, so a negative addend works: -4 is added as 0xFFFFFFFC.
    const uint32_t value = symbol_address + static_cast<uint32_t>(relocation.addend);
    unsigned char* at = image + section.image_offset + relocation.offset;
    const uint32_t place = base + section.image_offset + relocation.offset;
    switch (relocation.type) {
      case kRelocAddr32:
        PutWord(at, value);
        break;
      case kRelocAddr16Lo:
        PutHalf(at, value & 0xFFFF);
        break;
      case kRelocAddr16Ha:
        // The instruction using the low half sign-extends it, so the high half is rounded up when
        // bit 15 is set. For 0x00018000 the low half counts as -0x8000 and the high half becomes
        // 2: 0x20000 - 0x8000 is the address again.
        PutHalf(at, ((value + 0x8000) >> 16) & 0xFFFF);
        break;
      case kRelocRel24: {
        // A branch: a signed 26-bit byte distance, a multiple of 4.
        const int64_t distance = int64_t{value} - int64_t{place};
        // The reach is 32 MB either way, less one instruction forwards. The distance is computed
        // in 64 bits, so a far target cannot wrap into range.
        if (distance < -0x2000000 || distance > 0x1FFFFFC || (distance & 3) != 0) {
          *reason = "branch at " + Hex(section.image_offset + relocation.offset) +
                    " of the image cannot reach its target";
          return false;
        }
        const uint32_t word = Word(at);
        // Only the distance bits are replaced; the opcode in the top six bits and the two flag
        // bits at the bottom stay as the file has them.
        PutWord(at, (word & 0xFC000003) | (static_cast<uint32_t>(distance) & 0x03FFFFFC));
        break;
      }
    }
  }
  return true;
}

}  // namespace host
