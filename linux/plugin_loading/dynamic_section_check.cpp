/*
 * Vets a shared object's dynamic section and the tables it leads to, giving back the first fault
 * found as a phrase, or an empty string. CheckDynamicSection copies the entries up to DT_NULL into
 * a DynamicValues, and the later checks work from that copy. Their order counts: presence and
 * entry sizes come before the tables are read, the string table is found before names are looked
 * up in it, and the symbol count set by the hash tables is raised by the relocations before the
 * symbol and version checks use it.
 */
#include "linux/plugin_loading/dynamic_section_check.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>

#include "linux/plugin_loading/dynamic_tables.h"

namespace host {
namespace {

using Dynamic = ElfW(Dyn);
using Word = ElfW(Addr);

#ifndef DT_RELR
// The standard tag numbers, for an elf.h without them. DT_RELR alone is tested, so a header that
// has it is taken to have the other two.
#define DT_RELRSZ 35
#define DT_RELR 36
#define DT_RELRENT 37
#endif
using Relr = Word;

// This machine's relative relocation, the kind DT_RELACOUNT and
// DT_RELCOUNT promise for the first entries, and the form of its
// procedure linkage relocations (the loader asserts both).
#if defined(__x86_64__)
constexpr uint64_t kRelativeType = R_X86_64_RELATIVE;
#elif defined(__i386__)
constexpr uint64_t kRelativeType = R_386_RELATIVE;
#elif defined(__aarch64__)
constexpr uint64_t kRelativeType = R_AARCH64_RELATIVE;
#elif defined(__arm__)
constexpr uint64_t kRelativeType = R_ARM_RELATIVE;
#elif defined(__s390x__) || defined(__s390__)
constexpr uint64_t kRelativeType = R_390_RELATIVE;
#elif defined(__powerpc64__)
constexpr uint64_t kRelativeType = R_PPC64_RELATIVE;
#elif defined(__powerpc__)
constexpr uint64_t kRelativeType = R_PPC_RELATIVE;
#elif defined(__riscv)
constexpr uint64_t kRelativeType = R_RISCV_RELATIVE;
#else
// Wider than any relocation type can be; CheckRelocations compares with it to skip the test of
// promised relative entries.
constexpr uint64_t kRelativeType = ~uint64_t{0};  // not checked
#endif
// The relocation kinds a plugin file may use: words set to an address, of
// the object or of a symbol. Others copy memory, call functions or make
// thread-local storage inside the loader, which no plugin needs.
#if defined(__x86_64__)
constexpr uint64_t kAllowedKinds[] = {R_X86_64_NONE, R_X86_64_64, R_X86_64_GLOB_DAT,
                                      R_X86_64_JUMP_SLOT, R_X86_64_RELATIVE};
#elif defined(__i386__)
constexpr uint64_t kAllowedKinds[] = {R_386_NONE, R_386_32, R_386_GLOB_DAT, R_386_JMP_SLOT,
                                      R_386_RELATIVE};
#elif defined(__aarch64__)
constexpr uint64_t kAllowedKinds[] = {R_AARCH64_NONE, R_AARCH64_ABS64, R_AARCH64_GLOB_DAT,
                                      R_AARCH64_JUMP_SLOT, R_AARCH64_RELATIVE};
#elif defined(__arm__)
constexpr uint64_t kAllowedKinds[] = {R_ARM_NONE, R_ARM_ABS32, R_ARM_GLOB_DAT, R_ARM_JUMP_SLOT,
                                      R_ARM_RELATIVE};
#elif defined(__s390x__)
constexpr uint64_t kAllowedKinds[] = {R_390_NONE, R_390_64, R_390_GLOB_DAT, R_390_JMP_SLOT,
                                      R_390_RELATIVE};
#elif defined(__powerpc__) && !defined(__powerpc64__)
constexpr uint64_t kAllowedKinds[] = {R_PPC_NONE, R_PPC_ADDR32, R_PPC_GLOB_DAT, R_PPC_JMP_SLOT,
                                      R_PPC_RELATIVE};
#else
#define PRINTER_ANY_RELOCATION_KIND  // not checked on this machine
#endif

// A machine without a list above accepts every kind; elsewhere a kind not listed is refused.
bool AllowedKind(uint64_t type) {
#if defined(PRINTER_ANY_RELOCATION_KIND)
  (void)type;
  return true;
#else
  for (const uint64_t kind : kAllowedKinds) {
    if (kind == type) return true;
  }
  return false;
#endif
}

#if defined(__i386__) || defined(__arm__)
// The value DT_PLTREL must have here, and the choice between Rel and Rela when the DT_JMPREL table
// is read.
constexpr int64_t kPltForm = DT_REL;
#else
constexpr int64_t kPltForm = DT_RELA;
#endif

// The split of r_info depends on the word size: on 64-bit machines 0x500000007 is symbol 5 of type
// 7, on 32-bit ones 0x507 is the same pair.
uint64_t SymbolOf(uint64_t info) {
  return sizeof(Word) == 8 ? ELF64_R_SYM(info) : ELF32_R_SYM(info);
}
uint64_t TypeOf(uint64_t info) {
  return sizeof(Word) == 8 ? ELF64_R_TYPE(info) : ELF32_R_TYPE(info);
}

std::string Number(uint64_t value) {
  return std::to_string(value);
}

// Tags whose value is an address in the loaded object.
bool IsAddress(int64_t tag) {
  // A tag that holds a size, a count or a string table offset must stay out of this list, since
  // its value would then be tested as an address and a good file refused.
  switch (tag) {
    case DT_STRTAB:
    case DT_SYMTAB:
    case DT_HASH:
    case DT_GNU_HASH:
    case DT_RELA:
    case DT_REL:
    case DT_RELR:
    case DT_JMPREL:
    case DT_PLTGOT:
    case DT_INIT:
    case DT_FINI:
    case DT_INIT_ARRAY:
    case DT_FINI_ARRAY:
    case DT_PREINIT_ARRAY:
    case DT_VERSYM:
    case DT_VERDEF:
    case DT_VERNEED:
      return true;
    default:
      return false;
  }
}

// The entries the loader reads without asking whether they are there: the
// symbol table always, a table's size and entry size with the table.
std::string CheckPresence(const DynamicValues& values) {
  if (!values.Has(DT_SYMTAB)) return "it has no symbol table";
  // Each pair reads one way: when the first tag is there, the second must be too. A size without
  // its table passes here. DT_PLTREL leads its pairs because it, not DT_JMPREL, decides whether
  // the linkage table is read.
  const struct {
    int64_t table, size;
  } pairs[] = {{DT_RELA, DT_RELASZ},
               {DT_REL, DT_RELSZ},
               {DT_RELR, DT_RELRSZ},
               {DT_PLTREL, DT_JMPREL},
               {DT_PLTREL, DT_PLTRELSZ},
               {DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
               {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
               {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}};
  for (const auto& pair : pairs) {
    // Get answers 0 for a tag that is not there, so without this test a missing size would pass
    // later as an empty table. DT_RELA (7) without DT_RELASZ (8) is refused here.
    if (values.Has(pair.table) && !values.Has(pair.size)) {
      return "its dynamic entry of tag " + Number(uint64_t(pair.table)) +
             " comes without the one of tag " + Number(uint64_t(pair.size));
    }
  }
  return "";
}

// The entry sizes the loader asserts when their table is there.
std::string CheckEntrySizes(const DynamicValues& values) {
  // DT_SYMENT stands as its own table, so the symbol entry size is checked only when the file
  // states it.
  const struct {
    int64_t table, entry_size;
    uint64_t expected;
    const char* what;
  } sizes[] = {
      {DT_SYMENT, DT_SYMENT, sizeof(ElfW(Sym)), "symbol"},
      {DT_RELA, DT_RELAENT, sizeof(ElfW(Rela)), "relocation"},
      {DT_REL, DT_RELENT, sizeof(ElfW(Rel)), "relocation"},
      {DT_RELR, DT_RELRENT, sizeof(Relr), "relative relocation"},
  };
  for (const auto& size : sizes) {
    // Either tag is enough to ask for the right size. A table without its entry size reads as 0
    // and fails: with DT_RELA on a 64-bit machine, 0 is compared with 24.
    const bool needed = values.Has(size.table) || values.Has(size.entry_size);
    if (needed && values.Get(size.entry_size) != size.expected) {
      return std::string("its ") + size.what + " entries are " +
             Number(values.Get(size.entry_size)) + " bytes, not " + Number(size.expected);
    }
  }
  if (values.Has(DT_PLTREL) && values.Get(DT_PLTREL) != kPltForm) {
    return "its procedure linkage relocations are not of this machine's form";
  }
  return "";
}

std::string CheckStringTable(const LoadedSegments& segments, const DynamicValues& values,
                             StringTable* strings) {
  // These tags, like DT_NEEDED, hold offsets into the string table, so any of them makes the table
  // necessary.
  const bool named = !values.needed.empty() || values.Has(DT_SONAME) || values.Has(DT_RPATH) ||
                     values.Has(DT_RUNPATH) || values.Has(DT_AUXILIARY) || values.Has(DT_FILTER);
  if (!values.Has(DT_STRTAB)) {
    return named || values.Has(DT_SYMTAB) ? "it names texts but has no string table" : "";
  }
  // A missing DT_STRSZ gives 0 here, which the test for an empty table below turns into a refusal.
  strings->size = values.Get(DT_STRSZ);
  strings->bytes = segments.FileBytes(values.Get(DT_STRTAB), strings->size);
  if (strings->bytes == nullptr) return "its string table reaches outside its loaded bytes";
  // The size is tested first because size - 1 would wrap for an empty table. The closing zero byte
  // is what lets StringTable::At read a text from any offset that Holds accepts without running
  // off the end.
  if (strings->size == 0 || strings->bytes[strings->size - 1] != 0) {
    return "its string table does not end with a zero byte";
  }
  return "";
}

// Whether the loader may write a word at `address`: in a writable segment,
// or anywhere mapped when the file asks for relocations in its text.
bool Patchable(const LoadedSegments& segments, const DynamicValues& values, uint64_t address) {
  // Refuses any overlap with the dynamic section, even a partial one. With the section at 0x3000
  // and 8-byte words, a patch at 0x2ffc reaches 0x3004 and is refused, while one at 0x2ff8 ends
  // just before it and goes on to the tests below.
  if (address < values.dynamic_address + values.dynamic_size &&
      address + sizeof(Word) > values.dynamic_address) {
    return false;
  }
  const bool text_relocations = values.Has(DT_TEXTREL) || (values.Get(DT_FLAGS) & DF_TEXTREL) != 0;
  if (text_relocations) return segments.Mapped(address, sizeof(Word));
  // The size in memory is the limit, not the size in the file, so words in the zeroed tail of a
  // writable segment may be patched. The whole word must fit in one segment.
  for (const ElfW(Phdr) & load : segments.Loads()) {
    if ((load.p_flags & PF_W) != 0 && address >= load.p_vaddr &&
        Within(address - load.p_vaddr, sizeof(Word), load.p_memsz)) {
      return true;
    }
  }
  return false;
}

// One relocation table of entries of type R (ElfW(Rel) or ElfW(Rela)).
// Raises `symbols` to one past the highest symbol index named.
// The loader takes the first `relative` entries (DT_RELACOUNT, DT_RELCOUNT)
// for relative ones without looking.
template <typename R>
std::string CheckRelocations(const LoadedSegments& segments, const LoadedSegments& tables,
                             const DynamicValues& values, int64_t table_tag, int64_t size_tag,
                             uint64_t relative, uint64_t* symbols) {
  // The table's own bytes are read through `tables`, but the addresses it patches are judged
  // against `segments`, which also holds the writable loads.
  const uint64_t size = values.Get(size_tag);
  // A remainder would leave a partial entry at the end: 250 bytes of 24-byte entries are ten
  // entries and 10 bytes over, and are refused.
  if (size % sizeof(R) != 0) return "its relocation table's size is not a whole number of entries";
  const unsigned char* bytes = tables.FileBytes(values.Get(table_tag), size);
  if (bytes == nullptr) return "its relocation table lies outside its segments";
  // The loader would run past the table's end if it took the count on trust: a promise of 5 in a
  // table of 72 bytes, three 24-byte entries, is refused.
  if (relative > size / sizeof(R)) {
    return "its relocation table promises " + Number(relative) + " relative relocations of " +
           Number(size / sizeof(R));
  }
  for (uint64_t i = 0; i < size / sizeof(R); ++i) {
    R relocation;
    // Copied out because nothing here makes the table's place in the file buffer aligned for R.
    __builtin_memcpy(&relocation, bytes + i * sizeof relocation, sizeof relocation);
    if (i < relative && kRelativeType != ~uint64_t{0} &&
        TypeOf(relocation.r_info) != kRelativeType) {
      return "its relocation " + Number(i) + " is not relative, as the table promises";
    }
    if (!AllowedKind(TypeOf(relocation.r_info))) {
      return "its relocation " + Number(i) + " is of kind " + Number(TypeOf(relocation.r_info)) +
             ", which a plugin file may not use";
    }
    // Asked of every entry whatever its kind, so even one of the kind that does nothing must name
    // an address that may be patched.
    if (!Patchable(segments, values, relocation.r_offset)) {
      return "its relocation " + Number(i) +
             " patches an address outside its writable segments or in its dynamic section";
    }
    // Index 0 names no symbol and leaves the count alone. Any other index can only raise it: a
    // relocation naming symbol 14 turns a count of 10 into 15, and a later one naming symbol 3
    // changes nothing.
    const uint64_t symbol = SymbolOf(relocation.r_info);
    if (symbol != STN_UNDEF) *symbols = std::max(*symbols, symbol + 1);
  }
  return "";
}

// Even entries are addresses, odd ones bitmaps of the words after the last.
std::string CheckRelativeRelocations(const LoadedSegments& segments, const LoadedSegments& tables,
                                     const DynamicValues& values) {
  const uint64_t size = values.Get(DT_RELRSZ);
  if (size % sizeof(Relr) != 0)
    return "its relocation table's size is not a whole number of entries";
  const unsigned char* bytes = tables.FileBytes(values.Get(DT_RELR), size);
  if (bytes == nullptr) return "its relocation table lies outside its segments";
  // The address the next bitmap counts from. It stays 0 until an address entry sets it, so a
  // bitmap that comes first is judged as patching from address 0 on.
  uint64_t where = 0;
  for (uint64_t i = 0; i < size / sizeof(Relr); ++i) {
    Relr entry;
    __builtin_memcpy(&entry, bytes + i * sizeof entry, sizeof entry);
    // An address entry patches its own word, and the bitmaps after it start at the word that
    // follows.
    if ((entry & 1) == 0) {
      if (!Patchable(segments, values, entry)) {
        return "its relative relocation " + Number(i) + " patches an address outside its segments";
      }
      where = entry + sizeof(Word);
      continue;
    }
    // Bit 0 only marks the entry as a bitmap, so bit 1 stands for the word at `where`. With 8-byte
    // words, after the address 0x4000 `where` is 0x4008, and the bitmap 0xb (bits 0, 1 and 3)
    // patches 0x4008 and 0x4018. Each bitmap covers 63 words, set or not, so the next one counts
    // from 0x4008 + 504 = 0x4200.
    for (unsigned bit = 1; bit < 8 * sizeof(Relr); ++bit) {
      if (((entry >> bit) & 1) != 0 &&
          !Patchable(segments, values, where + (bit - 1) * sizeof(Word))) {
        return "its relative relocation " + Number(i) + " patches an address outside its segments";
      }
    }
    where += (8 * sizeof(Relr) - 1) * sizeof(Word);
  }
  return "";
}

std::string CheckAllRelocations(const LoadedSegments& segments, const LoadedSegments& tables,
                                const DynamicValues& values, uint64_t* symbols) {
  // Each table is checked only while no earlier one has failed, so the first reason is the one
  // returned. A missing DT_RELACOUNT or DT_RELCOUNT reads as 0, which promises nothing.
  std::string reason;
  if (values.Has(DT_RELA)) {
    reason = CheckRelocations<ElfW(Rela)>(segments, tables, values, DT_RELA, DT_RELASZ,
                                          values.Get(DT_RELACOUNT), symbols);
  }
  if (reason.empty() && values.Has(DT_REL)) {
    reason = CheckRelocations<ElfW(Rel)>(segments, tables, values, DT_REL, DT_RELSZ,
                                         values.Get(DT_RELCOUNT), symbols);
  }
  // The loader reads DT_JMPREL only when DT_PLTREL says its form.
  if (reason.empty() && values.Has(DT_PLTREL)) {
    // CheckEntrySizes has already held DT_PLTREL to kPltForm, so the machine's form can pick the
    // entry type. The 0 says that this table promises no relative entries.
    reason = kPltForm == DT_REL ? CheckRelocations<ElfW(Rel)>(segments, tables, values, DT_JMPREL,
                                                              DT_PLTRELSZ, 0, symbols)
                                : CheckRelocations<ElfW(Rela)>(segments, tables, values, DT_JMPREL,
                                                               DT_PLTRELSZ, 0, symbols);
  }
  // These entries name no symbols, so the symbol count is not passed on.
  if (reason.empty() && values.Has(DT_RELR))
    reason = CheckRelativeRelocations(segments, tables, values);
  return reason;
}

// The functions the loader calls at start and end: DT_INIT and DT_FINI in
// the code, and the arrays of them within the segments, read whole.
std::string CheckStartAndEnd(const LoadedSegments& segments, const DynamicValues& values) {
  for (const int64_t tag : {DT_INIT, DT_FINI}) {
    if (!values.Has(tag)) continue;
    // One executable segment must hold the address; being mapped as data is not enough.
    bool in_code = false;
    for (const ElfW(Phdr) & load : segments.Loads()) {
      in_code = in_code || ((load.p_flags & PF_X) != 0 && values.Get(tag) >= load.p_vaddr &&
                            values.Get(tag) - load.p_vaddr < load.p_memsz);
    }
    if (!in_code) {
      return std::string("its ") + (tag == DT_INIT ? "start" : "end") +
             " function lies outside its code";
    }
  }
  const struct {
    int64_t array, size;
  } arrays[] = {{DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
                {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
                {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}};
  for (const auto& array : arrays) {
    // Either tag starts the check. A size without its array is tested as a range from address 0,
    // since Get gives 0 for the missing one.
    if (!values.Has(array.array) && !values.Has(array.size)) continue;
    // The arrays hold one address a word, so on a 64-bit machine a size of 12 bytes is refused and
    // 16 is two functions.
    if (values.Get(array.size) % sizeof(Word) != 0 ||
        !segments.Mapped(values.Get(array.array), values.Get(array.size))) {
      return "its array of start or end functions lies outside its segments";
    }
  }
  return "";
}

}  // namespace

std::string CheckDynamicSection(const LoadedSegments& segments, const ElfW(Phdr) & dynamic) {
  // An empty section is refused with the same phrase, as it could not even hold the end entry.
  if (dynamic.p_filesz % sizeof(Dynamic) != 0 || dynamic.p_filesz == 0) {
    return "its dynamic section has a size of " + Number(dynamic.p_filesz) +
           " bytes, not a whole number of entries";
  }
  // The loader reads the section where it is mapped, not at p_offset.
  const unsigned char* bytes = segments.FileBytes(dynamic.p_vaddr, dynamic.p_filesz);
  if (bytes == nullptr) return "its dynamic section lies outside its segments";
#if !defined(__riscv) && !defined(__mips__)
  // The loader adds the load address to the section's pointers in place.
  bool writable = false;
  // The whole section must fit in one writable load, since a write to any entry elsewhere would
  // fault.
  for (const ElfW(Phdr) & load : segments.Loads()) {
    writable = writable || ((load.p_flags & PF_W) != 0 && dynamic.p_vaddr >= load.p_vaddr &&
                            Within(dynamic.p_vaddr - load.p_vaddr, dynamic.p_filesz, load.p_memsz));
  }
  if (!writable) return "its dynamic section lies in a segment that cannot be written";
#endif
  // The section's own range goes along with its values so that Patchable can keep relocations out
  // of it.
  DynamicValues values;
  values.dynamic_address = dynamic.p_vaddr;
  values.dynamic_size = dynamic.p_filesz;
  bool ended = false;
  // Stops after DT_NULL, so whatever fills the rest of the section is not judged.
  for (uint64_t i = 0; i < dynamic.p_filesz / sizeof(Dynamic) && !ended; ++i) {
    Dynamic entry;
    __builtin_memcpy(&entry, bytes + i * sizeof entry, sizeof entry);
    // Only the first byte is asked for, because the table's size is in another entry that may
    // still be to come. The checks below test the full ranges.
    if (IsAddress(entry.d_tag) && !segments.Mapped(entry.d_un.d_ptr, 1)) {
      return "its dynamic entry " + Number(i) + " points outside its segments";
    }
    if (entry.d_tag == DT_NULL) {
      ended = true;
    } else if (entry.d_tag == DT_NEEDED) {
      // Kept in a list of its own, as the map would hold only the last of several needed files.
      values.needed.push_back(entry.d_un.d_val);
    } else {
      // A repeated tag overwrites the earlier value, as the loader does, so the checks see the
      // value it will use.
      values.last[entry.d_tag] = entry.d_un.d_val;
    }
  }
  if (!ended) return "its dynamic section has no end entry";
  std::string reason = CheckPresence(values);
  if (reason.empty()) reason = CheckEntrySizes(values);
  if (!reason.empty()) return reason;
  // Filled by CheckStringTable; until that has succeeded its size may not be relied on by Holds.
  StringTable strings;
  // The loader's tables, read-only where they are loaded.
  const LoadedSegments tables = segments.ReadOnlyPart();
  reason = CheckStringTable(tables, values, &strings);
  if (!reason.empty()) return reason;
  for (const uint64_t name : values.needed) {
    if (!strings.Holds(name)) return "its needed file's name lies outside its string table";
  }
  for (const int64_t tag : {DT_SONAME, DT_RPATH, DT_RUNPATH, DT_AUXILIARY, DT_FILTER}) {
    if (values.Has(tag) && !strings.Holds(values.Get(tag))) {
      return "its dynamic entry of tag " + Number(uint64_t(tag)) +
             " names a text outside its string table";
    }
  }
  reason = CheckStartAndEnd(segments, values);
  if (!reason.empty()) return reason;
  // CheckHashTables sets this count and CheckAllRelocations only raises it, so the hash tables
  // must come first; the other way round, symbols named only by relocations would be forgotten.
  uint64_t symbols = 0;
  reason = CheckHashTables(tables, values, &symbols);
  if (!reason.empty()) return reason;
  reason = CheckAllRelocations(segments, tables, values, &symbols);
  if (!reason.empty()) return reason;
  // Runs after the relocations so that the count takes in every symbol they name, beyond those the
  // hash tables reach.
  reason = CheckSymbols(tables, values, strings, symbols);
  if (!reason.empty()) return reason;
  return CheckVersions(tables, values, strings, symbols);
}

}  // namespace host
