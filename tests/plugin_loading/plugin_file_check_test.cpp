// Plugin files cut short or with broken ELF headers: the host refuses each
// with one line and exit code 2 before the dynamic loader sees it, and never
// ends with a signal.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host.h"
#include "tests/host/host_run.h"

namespace host_test {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using Dynamic = ElfW(Dyn);

// This machine's relocation that copies a symbol's bytes.
#if defined(__x86_64__)
constexpr unsigned kCopyKind = R_X86_64_COPY;
#elif defined(__s390x__)
constexpr unsigned kCopyKind = R_390_COPY;
#elif defined(__powerpc__)
constexpr unsigned kCopyKind = R_PPC_COPY;
#elif defined(__aarch64__)
constexpr unsigned kCopyKind = R_AARCH64_COPY;
#else
constexpr unsigned kCopyKind = 250;  // no kind at all
#endif

// Holds a whole plugin file in memory and hands out typed pointers into `bytes`, so a test damages
// the file by writing through them. The pointers stay good just as long as `bytes` is not resized
// or reassigned, and the fields are read in this machine's own ELF class and byte order. Lookups
// that find nothing mostly record a test failure and still return a pointer, so the damage
// functions need no null checks; Find is the exception.
struct Image {
  std::string bytes;
  Header* header() { return reinterpret_cast<Header*>(bytes.data()); }
  ProgramHeader* Program(ElfW(Word) type) {
    auto* programs = reinterpret_cast<ProgramHeader*>(bytes.data() + header()->e_phoff);
    for (int i = 0; i < header()->e_phnum; ++i) {
      if (programs[i].p_type == type) return &programs[i];
    }
    ADD_FAILURE() << "no program header of type " << type;
    return programs;
  }
  // Starts at the file offset of PT_DYNAMIC and goes on to the first DT_NULL, not to p_filesz, so
  // the section must still have its end entry when this runs. Returns null for an absent tag,
  // which Set and the end functions case treat as an ordinary answer.
  Dynamic* Find(ElfW(Sxword) tag) {
    auto* entry = reinterpret_cast<Dynamic*>(bytes.data() + Program(PT_DYNAMIC)->p_offset);
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == tag) return entry;
    }
    return nullptr;
  }
  // Falls back on Spare, which itself looks up DT_FLAGS_1 here, so the plugin file must carry that
  // entry. Once a damage has turned the spare entry into another tag, it can't be asked for again
  // in the same image.
  Dynamic* Entry(ElfW(Sxword) tag) {
    Dynamic* entry = Find(tag);
    if (entry != nullptr) return entry;
    ADD_FAILURE() << "no dynamic entry " << tag;
    return Spare();
  }
  // Sets the entry of `tag` to `value`, adding it when the file has none.
  void Set(ElfW(Sxword) tag, uint64_t value) {
    // An existing entry is changed in place and a new one takes over the spare, so the table keeps
    // its length and its end entry. The casts below fit the value to the field types, which differ
    // between 32-bit and 64-bit ELF.
    Dynamic* entry = Find(tag);
    if (entry == nullptr) entry = Spare();
    entry->d_tag = static_cast<decltype(entry->d_tag)>(tag);
    entry->d_un.d_val = static_cast<decltype(entry->d_un.d_val)>(value);
  }
  // DT_RELASZ counts bytes, not entries: with the 24-byte entries of 64-bit ELF, 240 bytes make 10
  // relocations.
  size_t Relocations() { return Entry(DT_RELASZ)->d_un.d_val / sizeof(ElfW(Rela)); }
  // The bytes a load segment maps at `address`.
  template <typename T>
  T* At(ElfW(Addr) address) {
    auto* programs = reinterpret_cast<ProgramHeader*>(bytes.data() + header()->e_phoff);
    for (int i = 0; i < header()->e_phnum; ++i) {
      // Turns a link-time address into a file position. With p_offset 0x2000 and p_vaddr 0x3000,
      // address 0x3010 is found at byte 0x2010. Testing against p_vaddr first keeps the unsigned
      // subtraction from wrapping, and p_filesz rather than p_memsz is the limit because
      // zero-filled memory has no bytes in the file.
      const ProgramHeader& load = programs[i];
      if (load.p_type == PT_LOAD && address >= load.p_vaddr &&
          address - load.p_vaddr < load.p_filesz) {
        return reinterpret_cast<T*>(bytes.data() + load.p_offset + (address - load.p_vaddr));
      }
    }
    ADD_FAILURE() << "address " << address << " is not in the file";
    return reinterpret_cast<T*>(bytes.data());
  }
  // Index 0 is the reserved null symbol of ELF, so Symbol(1) is the first real one. The index is
  // not checked against the table's size.
  ElfW(Sym) * Symbol(size_t index) { return At<ElfW(Sym)>(Entry(DT_SYMTAB)->d_un.d_ptr) + index; }
  // The first load segment that holds no code.
  ProgramHeader* DataLoad() {
    auto* programs = reinterpret_cast<ProgramHeader*>(bytes.data() + header()->e_phoff);
    for (int i = 0; i < header()->e_phnum; ++i) {
      // Just the execute flag is tested, so a read-only segment qualifies as well as a writable
      // one.
      if (programs[i].p_type == PT_LOAD && (programs[i].p_flags & PF_X) == 0) return &programs[i];
    }
    ADD_FAILURE() << "no load segment without code";
    return programs;
  }
  // The dynamic entry that tells the loader nothing it needs, to be made
  // into another.
  Dynamic* Spare() { return Entry(DT_FLAGS_1); }
  // The GNU hash table's words: nbuckets, symoffset, bloom size, bloom shift.
  uint32_t* GnuHash() { return At<uint32_t>(Entry(DT_GNU_HASH)->d_un.d_ptr); }
  // Puts a System V hash table of `words` where the GNU one was.
  void SysvHash(std::vector<Elf_Symndx> words) {
    // The words are the bucket count, the chain count, the buckets and then the chains. They must
    // be copied before the entry is retagged, since GnuHash finds the place through DT_GNU_HASH.
    // The entry keeps its address, so DT_HASH then points at the new words. The old table must be
    // at least as long as `words`, or the copy runs into what follows it.
    std::memcpy(GnuHash(), words.data(), words.size() * sizeof(Elf_Symndx));
    Entry(DT_GNU_HASH)->d_tag = DT_HASH;
  }
};

// Runs a script with `image` as the plugin file; it must be refused with one
// line that says `reason`.
void ExpectRefused(const std::string& image, const std::string& reason) {
  const TempFolder temp;
  const std::string file = temp.Write("broken.ksp", image);
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  const ProgramRun outcome = RunKestovar({"--plugin", file, script});
  // A crash is checked apart from the exit code, so a plugin that brings the host down can't pass
  // for one that was refused.
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 2);
  // The script would print "ran", so empty output shows that it did not run.
  EXPECT_EQ(outcome.out, "");
  // Fatal, unlike the checks around it: with no line or several, comparing the text below would
  // tell little, so the helper returns here.
  ASSERT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
  const std::string head = "kestovar: " + file + ": cannot load: ";
  EXPECT_EQ(outcome.err.substr(0, head.size()), head) << outcome.err;
  EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
}

TEST(PluginFileCheck, AFileCutShortIsRefused) {
  const std::string whole = ReadFile(PRINTER_SHARED_OBJECT_KSP);
  // Where the file's last segment ends: the loader reads no further.
  Image image{whole};
  size_t reach = 0;
  const auto* programs =
      reinterpret_cast<const ProgramHeader*>(whole.data() + image.header()->e_phoff);
  for (int i = 0; i < image.header()->e_phnum; ++i) {
    // The segments need not be in file order, so the furthest end is taken, not the last header's.
    reach = std::max<size_t>(reach, programs[i].p_offset + programs[i].p_filesz);
  }
  // Keeps the fixed cuts below, up to 1000 bytes, well inside the part the loader reads, and makes
  // the shortest computed cut at least 500 bytes.
  ASSERT_GT(reach, 2000u);
  struct Cut {
    size_t length;
    std::string reason;
  };
  // The expected reason changes with how much is left. With the 64-byte header of 64-bit ELF, 63
  // bytes still end inside the header, while 64 bytes hold all of it, so the refusal names the
  // place where the file ends. The last computed cut, reach - 1, lacks a single byte of what the
  // segments need.
  std::vector<Cut> cases = {
      {0, "too short"},
      {3, "too short"},
      {16, "inside its ELF header"},
      {sizeof(Header) - 1, "inside its ELF header"},
      {sizeof(Header), "the file ends at byte " + std::to_string(sizeof(Header))},
      {200, "the file ends at byte 200"},
      {600, "the file ends at byte 600"},
      {1000, "the file ends at byte 1000"},
  };
  for (const size_t length : {reach / 4, reach / 2, reach - 1}) {
    cases.push_back({length, "the file ends at byte " + std::to_string(length)});
  }
  for (const Cut& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes");
    ExpectRefused(whole.substr(0, c.length), c.reason);
  }
}

TEST(PluginFileCheck, BrokenHeadersAreRefused) {
  const std::string whole = ReadFile(PRINTER_SHARED_OBJECT_KSP);
  // Each case damages one aspect of a sound file and names the text of the check that must catch
  // it. A damage therefore has to leave intact whatever the host looks at earlier, or another
  // reason would be reported.
  const struct {
    const char* name;
    std::function<void(Image&)> damage;
    std::string reason;
  } cases[] = {
      {"magic", [](Image& i) { i.bytes[1] = 'X'; }, "not an ELF file"},
      {"other machine", [](Image& i) { i.header()->e_machine = EM_MIPS; }, "built for"},
      {"other byte order",
       [](Image& i) {
         // Flips just the mark in the identification bytes; the other header fields keep their
         // real byte order.
         i.bytes[EI_DATA] = i.bytes[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
       },
       "built for"},
      {"a program", [](Image& i) { i.header()->e_type = ET_EXEC; },
       "a program, not a shared object"},
      {"program headers past the end", [](Image& i) { i.header()->e_phoff = i.bytes.size() - 8; },
       "inside its program headers"},
      {"too many program headers", [](Image& i) { i.header()->e_phnum = 0xFFF0; },
       "inside its program headers"},
      {"dynamic section past the end",
       [](Image& i) { i.Program(PT_DYNAMIC)->p_offset = i.bytes.size() + 4096; }, "inside segment"},
      {"dynamic section of odd size", [](Image& i) { i.Program(PT_DYNAMIC)->p_filesz = 7; },
       "not a whole number of entries"},
      {"dynamic section outside the segments",
       [](Image& i) { i.Program(PT_DYNAMIC)->p_vaddr = 0x7EADB000; }, "lies outside its segments"},
      {"string table outside the segments",
       [](Image& i) { i.Entry(DT_STRTAB)->d_un.d_ptr = 0x7EADBEEF; }, "points outside"},
      {"symbol table outside the segments",
       [](Image& i) { i.Entry(DT_SYMTAB)->d_un.d_ptr = 0x7EADBEEF; }, "points outside"},
      {"no end of the dynamic section",
       [](Image& i) {
         auto* entry = reinterpret_cast<Dynamic*>(i.bytes.data() + i.Program(PT_DYNAMIC)->p_offset);
         const size_t count = i.Program(PT_DYNAMIC)->p_filesz / sizeof(Dynamic);
         // Goes by the section's size, because Find would stop at the first end entry. Linkers may
         // pad the section with several DT_NULL entries, and one left over would still end the
         // table.
         for (size_t n = 0; n < count; ++n) {
           if (entry[n].d_tag == DT_NULL) entry[n].d_tag = DT_DEBUG;
         }
       },
       "no end entry"},
      // What the dynamic loader follows from there.
      {"huge string table, needed name far past it",
       [](Image& i) {
         auto& size = i.Entry(DT_STRSZ)->d_un.d_val;
         // The shift gives 0x7FFFFFFFFFFF, which the cast cuts to 0xFFFFFFFF where the field has
         // 32 bits. Either way the needed name's offset, 0x10000000, is below the claimed size, so
         // comparing the name with DT_STRSZ can't catch this; the table's own extent must be
         // checked.
         size = static_cast<std::remove_reference_t<decltype(size)>>(~0ull >> 17);
         *i.Spare() = Dynamic{DT_NEEDED, {0x10000000}};
       },
       "its string table reaches outside its loaded bytes"},
      {"needed name past the string table",
       [](Image& i) {
         *i.Spare() = Dynamic{DT_NEEDED, {i.Entry(DT_STRSZ)->d_un.d_val + 100}};
       },
       "its needed file's name lies outside its string table"},
      {"string table without its last zero", [](Image& i) { --i.Entry(DT_STRSZ)->d_un.d_val; },
       "its string table does not end with a zero byte"},
      {"symbol name past the string table", [](Image& i) { i.Symbol(1)->st_name = 0xFFFF; },
       "its symbol 1 names a text outside its string table"},
      {"symbols of another size",
       [](Image& i) { i.Entry(DT_SYMENT)->d_un.d_val = sizeof(ElfW(Sym)) + 8; },
       "its symbol entries are " + std::to_string(sizeof(ElfW(Sym)) + 8) + " bytes"},
      {"bloom filter of three words", [](Image& i) { i.GnuHash()[2] = 3; },
       "bloom filter has 3 words, not a power of two"},
      {"bloom filter of no words", [](Image& i) { i.GnuHash()[2] = 0; },
       "bloom filter has 0 words, not a power of two"},
      {"GNU hash bucket far past its chains",
       [](Image& i) {
         uint32_t* hash = i.GnuHash();
         // The buckets follow four header words and the bloom filter, whose words are as wide as
         // an address. On a 64-bit machine a filter of one word puts them at word 4 + 1 * 2 = 6.
         // Every bucket is changed, so the result doesn't depend on which is looked at.
         uint32_t* buckets = hash + 4 + hash[2] * (sizeof(ElfW(Addr)) / 4);
         for (uint32_t b = 0; b < hash[0]; ++b) buckets[b] = 0x10000000;
       },
       "its GNU hash table's chains run outside its segments"},
      {"GNU hash bucket below its first symbol",
       [](Image& i) {
         uint32_t* hash = i.GnuHash();
         uint32_t* buckets = hash + 4 + hash[2] * (sizeof(ElfW(Addr)) / 4);
         // A bucket of 0 means empty, so 1 is the smallest value that names a symbol. With the
         // first hashed symbol set to 2, its chain position, 1 - 2, would lie before the chains.
         hash[1] = 2;
         buckets[0] = 1;
       },
       "below its first hashed symbol"},
      {"GNU hash table of four billion buckets", [](Image& i) { i.GnuHash()[0] = 0xFFFFFFFF; },
       "its GNU hash table lies outside its segments"},
      {"hash chain that loops",
       [](Image& i) {
         // One bucket and two chain words: the bucket starts at symbol 1, and chain[1] is 1 again,
         // so the walk would not reach the 0 that ends a chain.
         i.SysvHash({1, 2, 1, 0, 1});
       },
       "its hash table's chains loop"},
      {"hash bucket past its chains",
       [](Image& i) {
         // The bucket names symbol 7, though the table has chain words for symbols 0 and 1 alone.
         i.SysvHash({1, 2, 7, 0, 0});
       },
       "its hash table names symbol 7 of 2"},
      {"hash table longer than the file",
       [](Image& i) {
         // The chain count 0x7FFFFFF asks for at least 512 MiB of words, far more than the segment
         // holds, so the size must be checked before a chain is followed.
         i.SysvHash({1, 0x7FFFFFF, 1, 0, 0});
       },
       "its hash table lies outside its segments"},
      {"relocation of the code",
       [](Image& i) {
         auto* relocation = i.At<ElfW(Rela)>(i.Entry(DT_RELA)->d_un.d_ptr);
         relocation->r_offset = i.Program(PT_LOAD)->p_vaddr;
       },
       "its relocation 0 patches an address outside its writable segments"},
      {"relocation of the dynamic section",
       [](Image& i) {
         auto* relocation = i.At<ElfW(Rela)>(i.Entry(DT_RELA)->d_un.d_ptr);
         // Aims at the second dynamic entry. The dynamic section lies in a writable segment, so a
         // check for writability alone would let this through.
         relocation->r_offset = i.Program(PT_DYNAMIC)->p_vaddr + sizeof(Dynamic);
       },
       "its relocation 0 patches an address outside its writable segments or in its dynamic "
       "section"},
      {"relocation that copies",
       [](Image& i) {
         auto* relocations = i.At<ElfW(Rela)>(i.Entry(DT_RELA)->d_un.d_ptr);
         // The last relocation is taken because DT_RELACOUNT promises relative ones at the front,
         // and changing one of those would break that promise too. The symbol is kept and just the
         // kind replaced: on 64-bit ELF the symbol fills the upper 32 bits of r_info and the kind
         // the lower 32.
         ElfW(Rela)& last = relocations[i.Relocations() - 1];
         last.r_info = sizeof(void*) == 8 ? ELF64_R_INFO(ELF64_R_SYM(last.r_info), kCopyKind)
                                          : ELF32_R_INFO(ELF32_R_SYM(last.r_info), kCopyKind);
       },
       "is of kind " + std::to_string(kCopyKind) + ", which a plugin file may not use"},
      {"string table in a writable segment",
       [](Image& i) { i.Entry(DT_STRTAB)->d_un.d_ptr = i.Program(PT_DYNAMIC)->p_vaddr; },
       "its string table reaches outside its loaded bytes"},
      {"relocation of a symbol past the table",
       [](Image& i) {
         auto* relocation = i.At<ElfW(Rela)>(i.Entry(DT_RELA)->d_un.d_ptr);
         // The dynamic section gives no symbol count, so the index is judged by where it lands:
         // with 24-byte symbols, entry 100000 starts 2,400,000 bytes into the table. The number
         // also fits the 24 bits that 32-bit ELF has for a symbol.
         relocation->r_info = sizeof(void*) == 8
                                  ? ELF64_R_INFO(100000, ELF64_R_TYPE(relocation->r_info))
                                  : ELF32_R_INFO(100000, ELF32_R_TYPE(relocation->r_info));
       },
       "its symbol table reaches outside its loaded bytes"},
      {"relocation table past the segments",
       [](Image& i) { i.Entry(DT_RELASZ)->d_un.d_val = 0x100000 * sizeof(ElfW(Rela)); },
       "its relocation table lies outside its segments"},
      {"relocation entries of another size", [](Image& i) { i.Entry(DT_RELAENT)->d_un.d_val = 8; },
       "its relocation entries are 8 bytes"},
      {"no symbol table", [](Image& i) { i.Entry(DT_SYMTAB)->d_tag = DT_DEBUG; },
       "it has no symbol table"},
      {"relocation table without its size", [](Image& i) { i.Entry(DT_RELASZ)->d_tag = DT_DEBUG; },
       "comes without the one of tag"},
      {"more relative relocations promised than there are",
       [](Image& i) { i.Set(DT_RELACOUNT, i.Relocations() + 1); }, "relative relocations of"},
      {"a symbol's relocation promised as relative",
       [](Image& i) { i.Set(DT_RELACOUNT, i.Relocations()); },
       "is not relative, as the table promises"},
      {"end functions without their count",
       [](Image& i) {
         // Both branches end with DT_FINI_ARRAY present and its size absent: a file that has the
         // pair loses the size, and one without it gains the array alone.
         if (Dynamic* size = i.Find(DT_FINI_ARRAYSZ)) {
           size->d_tag = DT_DEBUG;
         } else {
           i.Set(DT_FINI_ARRAY, i.Program(PT_LOAD)->p_vaddr);
         }
       },
       "comes without the one of tag"},
      {"start function in the data", [](Image& i) { i.Set(DT_INIT, i.DataLoad()->p_vaddr); },
       "its start function lies outside its code"},
      {"dynamic section that cannot be written",
       [](Image& i) {
         auto* programs = reinterpret_cast<ProgramHeader*>(i.bytes.data() + i.header()->e_phoff);
         for (int n = 0; n < i.header()->e_phnum; ++n) {
           if (programs[n].p_type == PT_LOAD) programs[n].p_flags &= ~ElfW(Word){PF_W};
         }
       },
       "its dynamic section lies in a segment that cannot be written"},
      {"a load segment that cannot be read",
       [](Image& i) { i.Program(PT_LOAD)->p_flags &= ~ElfW(Word){PF_R}; }, "cannot be read"},
      {"RELRO range outside every load segment",
       [](Image& i) { i.Program(PT_GNU_RELRO)->p_vaddr = 0x40000000; },
       "lies outside its load segments"},
      {"load segments out of order",
       [](Image& i) {
         auto* programs = reinterpret_cast<ProgramHeader*>(i.bytes.data() + i.header()->e_phoff);
         std::vector<ProgramHeader*> loads;
         for (int n = 0; n < i.header()->e_phnum; ++n) {
           if (programs[n].p_type == PT_LOAD) loads.push_back(&programs[n]);
         }
         // Swaps the two headers whole, so each still describes its own bytes correctly and just
         // their order in the table is wrong. ELF wants load segments in ascending order of
         // p_vaddr.
         std::swap(*loads[0], *loads[1]);
       },
       "not in ascending order of address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not add up from one to the next.
    Image image{whole};
    c.damage(image);
    ExpectRefused(image.bytes, c.reason);
  }
}

// The host calls the header's lookup function first: one that lies outside
// the plugin's code (here its relocation made to point at the header) is
// refused rather than called.
TEST(PluginFileCheck, ALookupFunctionOutsideTheCodeIsRefused) {
  Image image{ReadFile(PRINTER_SHARED_OBJECT_KSP)};
  ElfW(Addr) header = 0;
  auto* programs = reinterpret_cast<ProgramHeader*>(image.bytes.data() + image.header()->e_phoff);
  // Looks for the header by its magic at 4-byte steps. A match outside every load segment leaves
  // `header` at 0 and the search goes on, since such bytes would not be mapped.
  for (size_t at = 0; at + 8 <= image.bytes.size() && header == 0; at += 4) {
    if (image.bytes.compare(at, 8, PLUGIN_MAGIC) != 0) continue;
    for (int n = 0; n < image.header()->e_phnum; ++n) {
      const ProgramHeader& load = programs[n];
      if (load.p_type == PT_LOAD && at >= load.p_offset && at - load.p_offset < load.p_filesz) {
        // The reverse of Image::At: with p_offset 0x2000 and p_vaddr 0x3000, a match at byte
        // 0x2E10 has address 0x3E10.
        header = load.p_vaddr + (at - load.p_offset);
      }
    }
  }
  ASSERT_NE(header, 0u);
  auto* relocations = image.At<ElfW(Rela)>(image.Entry(DT_RELA)->d_un.d_ptr);
  bool moved = false;
  for (size_t n = 0; n < image.Relocations(); ++n) {
    if (relocations[n].r_offset == header + offsetof(PluginHeader, Lookup)) {
      // The relocation is changed and not the field itself, because a relocation with an addend
      // computes the pointer from that addend and overwrites what the file holds there. For a
      // relative one the result is the load base plus `header`, an address inside the plugin but
      // not in its code.
      relocations[n].r_addend = static_cast<decltype(relocations[n].r_addend)>(header);
      moved = true;
    }
  }
  // Without this, an unchanged plugin would run and the checks below would fail without saying
  // why.
  ASSERT_TRUE(moved) << "no relocation of the header's lookup function";
  const TempFolder temp;
  const std::string file = temp.Write("broken.ksp", image.bytes);
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  const ProgramRun outcome = RunKestovar({"--plugin", file, script});
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 2);
  // The text has no "cannot load: " part, so ExpectRefused, which demands it, does not fit here.
  EXPECT_EQ(outcome.err, "kestovar: " + file +
                             ": plugin header's lookup function lies outside the plugin's code\n");
}

// The check refuses what the loader cannot take, not the forms linkers
// write: these load and run a script.
TEST(PluginFileCheck, TheFormsLinkersWriteAreTaken) {
  std::vector<std::string> files = {PROBE_KSP, FIXTURE_PROBE_SYSV_HASH_KSP,
                                    FIXTURE_PROBE_BOTH_HASHES_KSP, PRINTER_SHARED_OBJECT_KSP};
#if defined(FIXTURE_PROBE_PACKED_RELOCATIONS_KSP)
  files.push_back(FIXTURE_PROBE_PACKED_RELOCATIONS_KSP);
#endif
  const TempFolder temp;
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const ProgramRun outcome = RunKestovar({"--plugin", file, script});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    // The script's output is checked besides the exit code, to show that the session got past
    // loading and ran.
    EXPECT_EQ(outcome.out, "ran\n");
  }
}

}  // namespace
}  // namespace host_test
