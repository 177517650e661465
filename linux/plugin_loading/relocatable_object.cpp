/*
 * Checks a relocatable PowerPC object held in a byte buffer, plans its memory image and later
 * writes that image for a given base address. Read runs its stages in a fixed order and stops at
 * the first refusal: file header, sections, layout, symbols, relocations; each stage relies on
 * what the earlier ones checked and stored. Relocate then works from those tables without
 * repeating the checks, and only a branch's reach is left for it to judge. The file's bytes are
 * kept by pointer, not copied, so the buffer must outlive the last Relocate.
 */
#include "linux/plugin_loading/relocatable_object.h"

#include <elf.h>
#include <endian.h>

#include <cstring>
#include <vector>

#include "linux/terminal/shown_text.h"

namespace host {
namespace {

// ELF32 as the System V ABI and its PowerPC supplement define it. All of a
// file's numbers are big-endian: each record is copied out of the file and
// its fields turned to this machine's order, so this works on either.
static_assert(sizeof(Elf32_Ehdr) == 52 && sizeof(Elf32_Shdr) == 40);
// The readers below copy whole records and step through tables by sizeof, so these structs must
// have exactly the file's record sizes, without padding.
static_assert(sizeof(Elf32_Sym) == 16 && sizeof(Elf32_Rela) == 12);

// Well above the plugin's few kilobytes, well below a 32-bit address space.
constexpr uint64_t kLargestImage = 64u << 20;

uint16_t FromBig(uint16_t value) {
  return be16toh(value);
}
uint32_t FromBig(uint32_t value) {
  return be32toh(value);
}
// Swapped as unsigned so that the sign bit is just another bit: the bytes FF FF FF FC become -4.
int32_t FromBig(int32_t value) {
  return static_cast<int32_t>(be32toh(static_cast<uint32_t>(value)));
}

// Records read from a place already known to lie within the file.
Elf32_Ehdr FileHeaderAt(const unsigned char* at) {
  // Copied rather than cast, because a record may start at an address that is not aligned for its
  // type. e_ident consists of single bytes and needs no turning.
  Elf32_Ehdr header;
  std::memcpy(&header, at, sizeof header);
  header.e_type = FromBig(header.e_type);
  header.e_machine = FromBig(header.e_machine);
  header.e_version = FromBig(header.e_version);
  header.e_entry = FromBig(header.e_entry);
  header.e_phoff = FromBig(header.e_phoff);
  header.e_shoff = FromBig(header.e_shoff);
  header.e_flags = FromBig(header.e_flags);
  header.e_ehsize = FromBig(header.e_ehsize);
  header.e_phentsize = FromBig(header.e_phentsize);
  header.e_phnum = FromBig(header.e_phnum);
  header.e_shentsize = FromBig(header.e_shentsize);
  header.e_shnum = FromBig(header.e_shnum);
  header.e_shstrndx = FromBig(header.e_shstrndx);
  return header;
}

Elf32_Shdr SectionHeaderAt(const unsigned char* at) {
  Elf32_Shdr header;
  std::memcpy(&header, at, sizeof header);
  header.sh_name = FromBig(header.sh_name);
  header.sh_type = FromBig(header.sh_type);
  header.sh_flags = FromBig(header.sh_flags);
  header.sh_addr = FromBig(header.sh_addr);
  header.sh_offset = FromBig(header.sh_offset);
  header.sh_size = FromBig(header.sh_size);
  header.sh_link = FromBig(header.sh_link);
  header.sh_info = FromBig(header.sh_info);
  header.sh_addralign = FromBig(header.sh_addralign);
  header.sh_entsize = FromBig(header.sh_entsize);
  return header;
}

Elf32_Sym SymbolAt(const unsigned char* at) {
  Elf32_Sym symbol;
  std::memcpy(&symbol, at, sizeof symbol);
  symbol.st_name = FromBig(symbol.st_name);
  symbol.st_value = FromBig(symbol.st_value);
  symbol.st_size = FromBig(symbol.st_size);
  symbol.st_shndx = FromBig(symbol.st_shndx);
  return symbol;
}

Elf32_Rela RelaAt(const unsigned char* at) {
  Elf32_Rela relocation;
  std::memcpy(&relocation, at, sizeof relocation);
  relocation.r_offset = FromBig(relocation.r_offset);
  relocation.r_info = FromBig(relocation.r_info);
  relocation.r_addend = FromBig(relocation.r_addend);
  return relocation;
}

// The image's words, in the target's byte order.
uint32_t ImageWord(const unsigned char* at) {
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

// The digits come lowest first and go in at the front. The loop body runs at least once, so 0
// gives "0x0".
std::string Hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

// Bytes a relocation kind writes, or 0 for a kind this loader refuses.
uint32_t FieldSize(uint32_t type) {
  // These kinds must match the cases in Relocate. Its switch has no default, so a kind accepted
  // here but not handled there would leave its field unpatched without a message.
  switch (type) {
    case R_PPC_ADDR32:
    case R_PPC_REL24:
      return 4;
    case R_PPC_ADDR16_LO:
    case R_PPC_ADDR16_HA:
      return 2;
    default:
      return 0;
  }
}

// Names from the file are cut to this many bytes in a refusal.
constexpr size_t kShownNameBytes = 64;

// Compares against the room left instead of adding, so no sum can overflow. With a file of 100
// bytes, offset 90 and size 20 fail, since only 10 bytes remain; offset 100 with size 0 passes.
bool InFile(uint64_t offset, uint64_t size, uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

}  // namespace

// The file being read: its bytes and its section header table, known to
// lie within it, and where to find names for messages.
struct RelocatableObject::Reading {
  const unsigned char* file = nullptr;
  size_t size = 0;
  uint32_t table = 0;  // e_shoff
  uint32_t count = 0;  // e_shnum
  Elf32_Shdr names{};
  bool have_names = false;
  std::vector<int32_t> laid_out;  // section index -> sections_ index, or -1
  uint32_t symbol_table = 0;      // its section index, 0 for none

  // The index is not checked here; it must be below count.
  Elf32_Shdr Header(uint32_t index) const {
    return SectionHeaderAt(file + table + size_t{index} * sizeof(Elf32_Shdr));
  }

  // A section's name, or "section N" when the file gives none usable.
  std::string NameOf(uint32_t index) const {
    // A name counts only when it starts inside the name table and its ending zero lies there too.
    // One that runs to the table's end without a zero, or is empty, falls back to the number.
    const Elf32_Shdr header = Header(index);
    if (have_names && header.sh_name < names.sh_size) {
      const char* begin = reinterpret_cast<const char*>(file + names.sh_offset + header.sh_name);
      const size_t length = strnlen(begin, names.sh_size - header.sh_name);
      if (length < names.sh_size - header.sh_name && length > 0)
        return terminal::ShownText({begin, length}, kShownNameBytes);
    }
    return "section " + std::to_string(index);
  }
};

// Looks at the magic and e_type alone, in either byte order. An object of another class or machine
// still answers true, so that ReadFileHeader can refuse it with a precise reason.
bool LooksLikeRelocatableObject(const unsigned char* bytes, size_t size) {
  if (size < EI_NIDENT + 2 || std::memcmp(bytes, ELFMAG, SELFMAG) != 0) return false;
  // e_type in the file's own byte order.
  const unsigned type =
      bytes[EI_DATA] == ELFDATA2LSB ? (bytes[16] | bytes[17] << 8) : (bytes[16] << 8 | bytes[17]);
  return type == ET_REL;
}

// Starts by dropping the result of any earlier Read, so one object can be used again. After false
// the tables may be partly filled and must not go to Relocate. page_size must not be 0, as the
// layout divides by it.
bool RelocatableObject::Read(const unsigned char* file, size_t size, uint32_t page_size,
                             std::string* reason) {
  *this = RelocatableObject();
  file_ = file;
  Reading reading;
  reading.file = file;
  reading.size = size;
  return ReadFileHeader(&reading, reason) && CollectLoadedSections(&reading, page_size, reason) &&
         LayOutParts(page_size, reason) && ReadSymbols(&reading, reason) &&
         ReadRelocations(reading, reason);
}

// The file header and the section header table.
bool RelocatableObject::ReadFileHeader(Reading* reading, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  const unsigned char* file = reading->file;
  const size_t size = reading->size;
  // The size comes first: the tests after it read the identification bytes, and FileHeaderAt
  // copies all 52 bytes of the header.
  if (size < sizeof(Elf32_Ehdr)) return refuse("truncated: " + std::to_string(size) + " bytes");
  if (std::memcmp(file, ELFMAG, SELFMAG) != 0) return refuse("not an ELF file");
  if (file[EI_CLASS] != ELFCLASS32) return refuse("not a 32-bit ELF object");
  if (file[EI_DATA] != ELFDATA2MSB) return refuse("not a big-endian ELF object");
  const Elf32_Ehdr header = FileHeaderAt(file);
  if (file[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return refuse("unknown ELF version");
  }
  if (header.e_type != ET_REL) return refuse("not a relocatable object");
  if (header.e_machine != EM_PPC) {
    return refuse("built for machine " + std::to_string(header.e_machine) + ", not PowerPC");
  }
  if (header.e_shentsize != sizeof(Elf32_Shdr)) return refuse("unknown section header size");
  // This also refuses files with extended section numbering, where e_shnum is 0 and the real count
  // stands in section 0.
  if (header.e_shnum == 0) return refuse("no sections");
  if (!InFile(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf32_Shdr), size)) {
    return refuse("section headers past the end of the file");
  }
  reading->table = header.e_shoff;
  reading->count = header.e_shnum;
  // Names for messages; a file without usable names still loads.
  if (header.e_shstrndx < reading->count) {
    reading->names = reading->Header(header.e_shstrndx);
    reading->have_names = InFile(reading->names.sh_offset, reading->names.sh_size, size);
  }
  return true;
}

// Allocated sections in the order of the file, each in one of three parts.
bool RelocatableObject::CollectLoadedSections(Reading* file, uint32_t page_size,
                                              std::string* reason) {
  const Reading& reading = *file;
  auto refuse = [&](uint32_t index, const std::string& why) {
    *reason = reading.NameOf(index) + ": " + why;
    return false;
  };
  // Sections stay at -1 until they are laid out, which later stages read as "not loaded". Index 0
  // is ELF's reserved null section, so the loop starts at 1.
  file->laid_out.assign(reading.count, -1);
  for (uint32_t index = 1; index < reading.count; ++index) {
    const Elf32_Shdr header = reading.Header(index);
    if ((header.sh_flags & SHF_ALLOC) == 0) continue;
    if (header.sh_type != SHT_PROGBITS && header.sh_type != SHT_NOBITS) {
      return refuse(
          index, "loaded section of type " + std::to_string(header.sh_type) + " is not supported");
    }
    // A NOBITS section takes no bytes in the file, so only PROGBITS has a range to check.
    if (header.sh_type == SHT_PROGBITS && !InFile(header.sh_offset, header.sh_size, reading.size)) {
      return refuse(index, "section past the end of the file");
    }
    // 0 and 1 both mean no constraint and pass. A power of two shares no bit with the number below
    // it: 16 & 15 is 0, while 12 & 11 is 8 and is refused. More than a page could not be promised,
    // as the parts are only aligned to pages.
    const uint32_t align = header.sh_addralign;
    if (align > page_size || (align & (align - 1)) != 0) {
      return refuse(index, "alignment " + std::to_string(align) + " is not supported");
    }
    if (header.sh_size > kLargestImage) return refuse(index, "section too large");
    file->laid_out[index] = static_cast<int32_t>(sections_.size());
    // The numbers are indexes into the parts array of LayOutParts: 0 code, 1 read-only, 2
    // writable. The executable flag is tested first, so it decides even when the section is also
    // writable.
    const uint32_t part = (header.sh_flags & SHF_EXECINSTR) != 0 ? 0
                          : (header.sh_flags & SHF_WRITE) == 0   ? 1
                                                                 : 2;
    sections_.push_back(
        Section{index, header.sh_type, header.sh_offset, header.sh_size, align, part, 0});
  }
  if (sections_.empty()) {
    *reason = "no loaded sections";
    return false;
  }
  return true;
}

// Code, read-only data and writable data, each from a page of its own.
bool RelocatableObject::LayOutParts(uint32_t page_size, std::string* reason) {
  // With 4096-byte pages, 100 bytes of code, 20 read-only and 10 writable give the parts [0, 100),
  // [4096, 4116) and [8192, 8202), and an image of 12288 bytes. Starting each part on a new page
  // lets each have its own protection. A part without sections has begin equal to end.
  uint64_t cursor = 0;
  ImagePart* parts[3] = {&code_, &read_only_, &writable_};
  for (uint32_t part = 0; part < 3; ++part) {
    cursor = (cursor + page_size - 1) / page_size * page_size;
    parts[part]->begin = static_cast<uint32_t>(cursor);
    for (Section& section : sections_) {
      if (section.part != part) continue;
      if (section.align > 1) cursor = (cursor + section.align - 1) / section.align * section.align;
      section.image_offset = static_cast<uint32_t>(cursor);
      cursor += section.size;
      // Tested after each section, so the 64-bit cursor stays small enough for the casts to 32
      // bits.
      if (cursor > kLargestImage) {
        *reason = "loaded sections too large";
        return false;
      }
    }
    parts[part]->end = static_cast<uint32_t>(cursor);
  }
  image_size_ = static_cast<uint32_t>((cursor + page_size - 1) / page_size * page_size);
  if (image_size_ == 0) {
    *reason = "its loaded sections are empty";
    return false;
  }
  return true;
}

// The symbol table: every symbol defined, in a loaded section or absolute.
bool RelocatableObject::ReadSymbols(Reading* file, std::string* reason) {
  const Reading& reading = *file;
  auto refuse = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  for (uint32_t index = 1; index < reading.count; ++index) {
    const Elf32_Shdr header = reading.Header(index);
    if (header.sh_type != SHT_SYMTAB) continue;
    if (reading.symbol_table != 0) return refuse("more than one symbol table");
    file->symbol_table = index;
    if (header.sh_entsize != sizeof(Elf32_Sym) || header.sh_size % sizeof(Elf32_Sym) != 0) {
      return refuse(reading.NameOf(index) + ": malformed symbol table");
    }
    if (!InFile(header.sh_offset, header.sh_size, reading.size)) {
      return refuse(reading.NameOf(index) + ": section past the end of the file");
    }
    Elf32_Shdr strings{};
    // The string table serves only the messages, so a missing or misplaced one is no reason to
    // refuse; names then show as "?".
    if (header.sh_link < reading.count) strings = reading.Header(header.sh_link);
    const bool have_strings =
        header.sh_link < reading.count && InFile(strings.sh_offset, strings.sh_size, reading.size);
    auto symbol_name = [&](uint32_t name) {
      if (!have_strings || name >= strings.sh_size) return std::string("?");
      const char* begin = reinterpret_cast<const char*>(reading.file + strings.sh_offset + name);
      return terminal::ShownText({begin, strnlen(begin, strings.sh_size - name)}, kShownNameBytes);
    };
    // An entry's place here equals its number in the file, so relocations can index the vector
    // directly. Entry 0, ELF's reserved null symbol, keeps its default values.
    symbols_.resize(header.sh_size / sizeof(Elf32_Sym));
    for (uint32_t i = 1; i < symbols_.size(); ++i) {
      const Elf32_Sym entry =
          SymbolAt(reading.file + header.sh_offset + size_t{i} * sizeof(Elf32_Sym));
      const uint16_t where = entry.st_shndx;
      Symbol& symbol = symbols_[i];
      symbol.value = entry.st_value;
      // There is no other file to link against, so even an undefined symbol that no relocation
      // uses stops the load.
      if (where == SHN_UNDEF) return refuse("undefined symbol " + symbol_name(entry.st_name));
      // SHN_ABS and SHN_COMMON lie in the reserved range, so both must be handled before the test
      // against SHN_LORESERVE below.
      if (where == SHN_ABS) continue;
      if (where == SHN_COMMON) return refuse("common symbol " + symbol_name(entry.st_name));
      if (where >= SHN_LORESERVE || where >= reading.count) {
        return refuse("symbol " + symbol_name(entry.st_name) + " in unknown section " +
                      std::to_string(where));
      }
      symbol.section = reading.laid_out[where];  // not loaded: refused when used
      // A value equal to the size is allowed, as a label may mark a section's end: in a section of
      // 32 bytes, 32 passes and 33 does not.
      if (symbol.section >= 0 && symbol.value > sections_[symbol.section].size) {
        return refuse("symbol " + symbol_name(entry.st_name) + " lies outside its section");
      }
      symbol.loaded = symbol.section >= 0;
    }
  }
  return true;
}

// The relocations of the loaded sections, each of a kind this loader
// applies, inside its section, against a loaded or absolute symbol.
bool RelocatableObject::ReadRelocations(const Reading& reading, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  for (uint32_t index = 1; index < reading.count; ++index) {
    const Elf32_Shdr header = reading.Header(index);
    // REL entries keep their addend in the patched field instead of the record. This test comes
    // before the one for loaded sections, so such a table is refused whatever it relocates.
    if (header.sh_type == SHT_REL) {
      return refuse(reading.NameOf(index) + ": REL relocations are not supported");
    }
    if (header.sh_type != SHT_RELA) continue;
    if (header.sh_info >= reading.count) {
      return refuse(reading.NameOf(index) + ": relocates an unknown section");
    }
    if (reading.laid_out[header.sh_info] < 0) continue;  // e.g. debugging information
    if (header.sh_link != reading.symbol_table || reading.symbol_table == 0) {
      return refuse(reading.NameOf(index) + ": no symbol table for its relocations");
    }
    if (header.sh_entsize != sizeof(Elf32_Rela) || header.sh_size % sizeof(Elf32_Rela) != 0) {
      return refuse(reading.NameOf(index) + ": malformed relocation table");
    }
    if (!InFile(header.sh_offset, header.sh_size, reading.size)) {
      return refuse(reading.NameOf(index) + ": section past the end of the file");
    }
    const uint32_t patched = static_cast<uint32_t>(reading.laid_out[header.sh_info]);
    const std::string target = reading.NameOf(header.sh_info);
    for (uint32_t i = 0; i < header.sh_size / sizeof(Elf32_Rela); ++i) {
      const Elf32_Rela entry =
          RelaAt(reading.file + header.sh_offset + size_t{i} * sizeof(Elf32_Rela));
      // r_info packs the symbol number above an 8-bit type: 0x501 is symbol 5 with type 1.
      const Relocation relocation{patched, entry.r_offset, ELF32_R_TYPE(entry.r_info),
                                  ELF32_R_SYM(entry.r_info), entry.r_addend};
      const std::string place = target + "+" + Hex(relocation.offset);
      const uint32_t field = FieldSize(relocation.type);
      if (field == 0) {
        return refuse("relocation type " + std::to_string(relocation.type) + " at " + place +
                      " is not supported");
      }
      // The whole field must fit, not just its start: in a section of 32 bytes, a 4-byte field at
      // offset 30 is refused. A NOBITS section has no contents in the file to patch.
      if (sections_[patched].type == SHT_NOBITS ||
          !InFile(relocation.offset, field, sections_[patched].size)) {
        return refuse("relocation at " + place + " lies outside its section");
      }
      if (relocation.symbol >= symbols_.size()) {
        return refuse("relocation at " + place + " names an unknown symbol");
      }
      if (!symbols_[relocation.symbol].loaded) {
        return refuse("relocation at " + place + " refers to a section that is not loaded");
      }
      relocations_.push_back(relocation);
    }
  }
  return true;
}

// Needs a Read that returned true and room for image_size_ bytes at image. base is the address the
// image will have when it runs, and only it enters the computed addresses. Being const, this can
// be repeated for another base. After false the image is partly patched and must be discarded.
bool RelocatableObject::Relocate(unsigned char* image, uint32_t base, std::string* reason) const {
  // The zeros are the contents of NOBITS sections and fill the gaps between sections.
  std::memset(image, 0, image_size_);
  for (const Section& section : sections_) {
    if (section.type == SHT_PROGBITS) {
      std::memcpy(image + section.image_offset, file_ + section.file_offset, section.size);
    }
  }
  for (const Relocation& relocation : relocations_) {
    const Section& section = sections_[relocation.section];
    const Symbol& symbol = symbols_[relocation.symbol];
    const uint32_t symbol_address =
        symbol.section < 0 ? symbol.value
                           : base + sections_[symbol.section].image_offset + symbol.value;
    // Unsigned addition wraps, which makes negative addends work: 0x1000 with addend -4 adds
    // 0xFFFFFFFC and gives 0xFFC.
    const uint32_t value = symbol_address + static_cast<uint32_t>(relocation.addend);
    unsigned char* at = image + section.image_offset + relocation.offset;
    const uint32_t place = base + section.image_offset + relocation.offset;
    switch (relocation.type) {
      case R_PPC_ADDR32:
        PutWord(at, value);
        break;
      case R_PPC_ADDR16_LO:
        PutHalf(at, value & 0xFFFF);
        break;
      case R_PPC_ADDR16_HA:
        // The instruction that adds the low half treats it as signed, so the high half must be one
        // more when bit 15 is set. For 0x12348000 the low half counts as -0x8000 and the high half
        // becomes 0x1235: 0x12350000 - 0x8000 is the value again.
        PutHalf(at, ((value + 0x8000) >> 16) & 0xFFFF);
        break;
      case R_PPC_REL24: {
        // A branch: a signed 26-bit byte distance, a multiple of 4.
        const int64_t distance = int64_t{value} - int64_t{place};
        if (distance < -0x2000000 || distance > 0x1FFFFFC || (distance & 3) != 0) {
          *reason = "branch at " + Hex(section.image_offset + relocation.offset) +
                    " of the image cannot reach its target";
          return false;
        }
        const uint32_t word = ImageWord(at);
        // Keeps the opcode in the top 6 bits and the two flag bits at the bottom, and replaces
        // only the distance. 0x48000001 with distance -8 becomes 0x4BFFFFF9.
        PutWord(at, (word & 0xFC000003) | (static_cast<uint32_t>(distance) & 0x03FFFFFC));
        break;
      }
    }
  }
  return true;
}

}  // namespace host
