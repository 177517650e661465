// Plugin files cut short or with broken ELF headers: the host refuses each
// with one line and exit code 2 before the dynamic loader sees it, and never
// ends with a signal.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using Dynamic = ElfW(Dyn);

// An editable copy of a plugin file. The pointers it hands out point into `bytes`, so they hold
// only while that string is neither resized nor replaced. The lookups trust the headers they walk,
// so they belong on an intact file, before the damage is done.
struct Image {
  std::string bytes;
  Header* header() { return reinterpret_cast<Header*>(bytes.data()); }
  // Gives the first header of that type. If there is none, the test is marked failed and the first
  // header is returned, so callers still get a pointer into the table.
  ProgramHeader* Program(ElfW(Word) type) {
    auto* programs = reinterpret_cast<ProgramHeader*>(bytes.data() + header()->e_phoff);
    for (int i = 0; i < header()->e_phnum; ++i) {
      if (programs[i].p_type == type) return &programs[i];
    }
    ADD_FAILURE() << "no program header of type " << type;
    return programs;
  }
  // Uses the segment's offset in the file, not its address in memory, because the bytes were read
  // and not loaded. The walk ends at the DT_NULL entry, which is also what a failed search
  // returns.
  Dynamic* Entry(ElfW(Sxword) tag) {
    auto* entry = reinterpret_cast<Dynamic*>(bytes.data() + Program(PT_DYNAMIC)->p_offset);
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == tag) return entry;
    }
    ADD_FAILURE() << "no dynamic entry " << tag;
    return entry;
  }
};

// Runs a script with `image` as the plugin file; it must be refused with one
// line that says `reason`.
void ExpectRefused(const std::string& image, const std::string& reason) {
  const TempFolder temp;
  const std::string file = temp.Write("broken.ksp", image);
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  // The script would print "ran", so the empty output below shows that the refusal came before any
  // script code ran.
  const ProgramRun outcome = RunKestovar({"--plugin", file, script});
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.out, "");
  ASSERT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
  const std::string head = "kestovar: " + file + ": cannot load: ";
  EXPECT_EQ(outcome.err.substr(0, head.size()), head) << outcome.err;
  EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
}

TEST(PluginFileCheck, AFileCutShortIsRefused) {
  const std::string whole = ReadFile(PRINTER_SHARED_OBJECT_KSP);
  // Where the file's last segment ends: the loader reads no further.
  Image image{whole};
  // The largest p_offset + p_filesz of all program headers. Bytes after it may be cut without harm
  // to loading, so the cuts below all stay short of it; reach - 1 loses just the last needed byte.
  size_t reach = 0;
  const auto* programs =
      reinterpret_cast<const ProgramHeader*>(whole.data() + image.header()->e_phoff);
  for (int i = 0; i < image.header()->e_phnum; ++i) {
    reach = std::max<size_t>(reach, programs[i].p_offset + programs[i].p_filesz);
  }
  // Keeps the fixed cuts of up to 1000 bytes well inside the part that is needed.
  ASSERT_GT(reach, 2000u);
  struct Cut {
    size_t length;
    std::string reason;
  };
  // The lengths step through the stages of the check: 16 bytes hold the identification but not the
  // rest of the header, and sizeof(Header) is the first length with a whole header, so from there
  // on the reason names the byte where the file ends.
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
  // Each case breaks one thing in an otherwise whole file, so the reason can come only from that.
  // For example, e_phoff at 8 bytes before the end leaves no room for even one program header, and
  // a size of 7 is less than one dynamic entry.
  const struct {
    const char* name;
    std::function<void(Image&)> damage;
    const char* reason;
  } cases[] = {
      {"magic", [](Image& i) { i.bytes[1] = 'X'; }, "not an ELF file"},
      {"other machine", [](Image& i) { i.header()->e_machine = EM_MIPS; }, "built for"},
      {"other byte order",
       [](Image& i) {
         // Swaps the order instead of setting a fixed one, so the case is wrong on little-endian
         // and big-endian machines alike.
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
         // Goes through the whole segment by its size, because several DT_NULL entries may stand
         // at its end and one left over would still end the section.
         for (size_t n = 0; n < count; ++n) {
           if (entry[n].d_tag == DT_NULL) entry[n].d_tag = DT_DEBUG;
         }
       },
       "no end entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image{whole};
    c.damage(image);
    ExpectRefused(image.bytes, c.reason);
  }
}

}  // namespace
}  // namespace host_test
