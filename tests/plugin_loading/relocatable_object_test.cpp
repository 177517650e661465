// The loader of the target's plugin file form: reading, laying out and
// relocating 32-bit big-endian PowerPC objects, and refusing broken ones.
#include "linux/plugin_loading/relocatable_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/elf_object_builder.h"

namespace {

using host::RelocatableObject;
using test_support::ElfObjectBuilder;
using test_support::MakeSampleObject;
using test_support::SampleObject;

constexpr uint32_t kPage = 4096;
constexpr uint32_t kBase = 0x10000000;

uint32_t WordAt(const std::vector<unsigned char>& image, uint32_t at) {
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 |
         image[at + 3];
}

// The high half as the ABI defines #ha: adjusted for the sign of the low half.
uint32_t HighAdjusted(uint32_t address) {
  return (address >> 16) + ((address & 0x8000) != 0 ? 1 : 0);
}

struct Loaded {
  bool read = false;
  bool relocated = false;
  std::string reason;
  RelocatableObject object;
  std::vector<unsigned char> image;
};

void Load(const std::vector<unsigned char>& file, uint32_t base, Loaded* loaded) {
  loaded->read = loaded->object.Read(file.data(), file.size(), kPage, &loaded->reason);
  if (!loaded->read) return;
  loaded->image.assign(loaded->object.ImageSize(), 0xEE);
  loaded->relocated = loaded->object.Relocate(loaded->image.data(), base, &loaded->reason);
}

TEST(RelocatableObject, LaysOutCodeReadOnlyAndWritableDataOnPagesOfTheirOwn) {
  const std::vector<unsigned char> file = MakeSampleObject().builder.Build();
  Loaded loaded;
  Load(file, kBase, &loaded);
  ASSERT_TRUE(loaded.relocated) << loaded.reason;
  const RelocatableObject& object = loaded.object;
  EXPECT_EQ(object.Code().begin, 0u);
  EXPECT_EQ(object.Code().end, 24u);
  EXPECT_EQ(object.ReadOnlyData().begin, kPage);
  EXPECT_EQ(object.ReadOnlyData().end, kPage + 12);
  EXPECT_EQ(object.WritableData().begin, 2 * kPage);
  EXPECT_EQ(object.WritableData().end, 2 * kPage + 8 + 16);  // .data, then .bss on 8 bytes
  EXPECT_EQ(object.ImageSize(), 3 * kPage);
  EXPECT_EQ(std::memcmp(&loaded.image[kPage], "hello", 6), 0);
  // Everything else is zero, .bss and the gaps included.
  for (uint32_t at = 2 * kPage + 8; at < 3 * kPage; ++at) ASSERT_EQ(loaded.image[at], 0) << at;
  for (uint32_t at = 24; at < kPage; ++at) ASSERT_EQ(loaded.image[at], 0) << at;
}

TEST(RelocatableObject, AppliesEachRelocationKind) {
  const std::vector<unsigned char> file = MakeSampleObject().builder.Build();
  Loaded loaded;
  Load(file, kBase, &loaded);
  ASSERT_TRUE(loaded.relocated) << loaded.reason;
  const std::vector<unsigned char>& image = loaded.image;
  const uint32_t message = kBase + kPage + 0x7000;  // symbol + addend: low half 0x8000
  // ADDR16_HA and ADDR16_LO: the instruction's other half stays.
  EXPECT_EQ(WordAt(image, 0), 0x3C600000 | HighAdjusted(message));
  EXPECT_EQ(HighAdjusted(message), 0x1001u);  // the carry of a negative low half
  EXPECT_EQ(WordAt(image, 4), 0x38630000 | (message & 0xFFFF));
  // REL24 forwards and backwards: opcode and link bit stay.
  EXPECT_EQ(WordAt(image, 8), 0x48000001u | 8);
  EXPECT_EQ(WordAt(image, 16), 0x48000001u | (static_cast<uint32_t>(-16) & 0x03FFFFFC));
  // ADDR32 to code, to .bss with an addend, and to an absolute symbol.
  EXPECT_EQ(WordAt(image, kPage + 8), kBase + 16);
  EXPECT_EQ(WordAt(image, 2 * kPage), kBase + 2 * kPage + 8 + 4);
  EXPECT_EQ(WordAt(image, 2 * kPage + 4), 1u);
}

TEST(RelocatableObject, TheSameFileAtAnotherAddressDiffersOnlyInRelocatedFields) {
  const std::vector<unsigned char> file = MakeSampleObject().builder.Build();
  Loaded low, high;
  Load(file, kBase, &low);
  Load(file, 0x30000000, &high);
  ASSERT_TRUE(low.relocated && high.relocated);
  EXPECT_EQ(WordAt(low.image, 8), WordAt(high.image, 8));  // relative: the same
  EXPECT_EQ(WordAt(high.image, kPage + 8), 0x30000000u + 16);
  EXPECT_EQ(WordAt(high.image, 2 * kPage + 4), 1u);  // absolute: the same
}

// ---- Broken files ----------------------------------------------------------

struct BrokenCase {
  const char* name;
  void (*mutate)(SampleObject* sample, std::vector<unsigned char>* file);
  const char* reason;  // the whole one-line reason
};

void Rebuild(SampleObject* sample, std::vector<unsigned char>* file) {
  *file = sample->builder.Build();
}

const BrokenCase kBrokenCases[] = {
    {"Empty", [](SampleObject*, std::vector<unsigned char>* file) { file->clear(); },
     "truncated: 0 bytes"},
    {"TruncatedInTheHeader",
     [](SampleObject*, std::vector<unsigned char>* file) { file->resize(40); },
     "truncated: 40 bytes"},
    {"TruncatedInTheSectionHeaders",
     [](SampleObject*, std::vector<unsigned char>* file) {
       file->erase(file->end() - 10, file->end());
     },
     "section headers past the end of the file"},
    {"NotElf", [](SampleObject*, std::vector<unsigned char>* file) { (*file)[1] = 'X'; },
     "not an ELF file"},
    {"SixtyFourBit",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.elf_class = 2;
       Rebuild(s, file);
     },
     "not a 32-bit ELF object"},
    {"LittleEndian",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.data = 1;
       Rebuild(s, file);
     },
     "not a big-endian ELF object"},
    {"AnotherMachine",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.machine = 62;
       Rebuild(s, file);
     },
     "built for machine 62, not PowerPC"},
    {"SharedObject", [](SampleObject*, std::vector<unsigned char>* file) { (*file)[17] = 3; },
     "not a relocatable object"},
    {"NothingToLoad",
     [](SampleObject*, std::vector<unsigned char>* file) {
       ElfObjectBuilder builder;
       builder.AddSection(
           test_support::Section(".comment", test_support::kProgbits, 0, 1, {'c', 'c', 0}));
       *file = builder.Build();
     },
     "no loaded sections"},
    {"OnlyEmptySectionsToLoad",
     [](SampleObject*, std::vector<unsigned char>* file) {
       ElfObjectBuilder builder;
       builder.AddSection(test_support::Section(".text", test_support::kProgbits,
                                                test_support::kAlloc | test_support::kExec, 4, {}));
       *file = builder.Build();
     },
     "its loaded sections are empty"},
    {"SectionPastTheEndOfTheFile",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       test_support::ElfSection far = test_support::Section(".rodata.far", test_support::kProgbits,
                                                            test_support::kAlloc, 4, {1, 2, 3, 4});
       far.offset = 1 << 20;
       s->builder.AddSection(far);
       Rebuild(s, file);
     },
     ".rodata.far: section past the end of the file"},
    {"UndefinedSymbol",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       const uint32_t memcpy_symbol = s->builder.AddSymbol({"memcpy", test_support::kUndefined, 0});
       s->builder.AddRelocation({s->text, 8, test_support::kRel24, memcpy_symbol, 0});
       Rebuild(s, file);
     },
     "undefined symbol memcpy"},
    {"NamesWithControlCharacters",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       const uint32_t symbol = s->builder.AddSymbol(
           {"mem\ncpy\x1b[2J\\" + std::string(100, 'x'), test_support::kUndefined, 0});
       s->builder.AddRelocation({s->text, 8, test_support::kRel24, symbol, 0});
       Rebuild(s, file);
     },
     "undefined symbol mem\\ncpy\\x1B[2J\\"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (112 bytes)"},
    {"SectionNameWithALineEnd",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       test_support::ElfSection far = test_support::Section(".rodata\nfar", test_support::kProgbits,
                                                            test_support::kAlloc, 4, {1, 2, 3, 4});
       far.offset = 1 << 20;
       s->builder.AddSection(far);
       Rebuild(s, file);
     },
     ".rodata\\nfar: section past the end of the file"},
    {"UnknownRelocationKind",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.AddRelocation({s->text, 12, test_support::kAddr14, s->entry, 0});
       Rebuild(s, file);
     },
     "relocation type 7 at .text+0xc is not supported"},
    {"RelocationOutsideItsSection",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.AddRelocation({s->text, 22, test_support::kAddr32, s->entry, 0});
       Rebuild(s, file);
     },
     "relocation at .text+0x16 lies outside its section"},
    {"RelocationOfAnUnknownSymbol",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       s->builder.AddRelocation({s->text, 0, test_support::kAddr32, 99, 0});
       Rebuild(s, file);
     },
     "relocation at .text+0x0 names an unknown symbol"},
    {"RelocationAgainstAnUnloadedSection",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       const uint32_t note = s->builder.AddSymbol({"note", s->comment, 0});
       s->builder.AddRelocation({s->data, 0, test_support::kAddr32, note, 0});
       Rebuild(s, file);
     },
     "relocation at .data+0x0 refers to a section that is not loaded"},
    {"BranchOutOfReach",
     [](SampleObject* s, std::vector<unsigned char>* file) {
       const uint32_t far = s->builder.AddSymbol({"far", test_support::kAbsolute, 0x7FFFFFF0});
       s->builder.AddRelocation({s->text, 8, test_support::kRel24, far, 0});
       Rebuild(s, file);
     },
     "branch at 0x8 of the image cannot reach its target"},
};

class BrokenObject : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenObject, IsRefusedWithItsReason) {
  SampleObject sample = MakeSampleObject();
  std::vector<unsigned char> file = sample.builder.Build();
  GetParam().mutate(&sample, &file);
  Loaded loaded;
  Load(file, kBase, &loaded);
  EXPECT_FALSE(loaded.relocated);
  EXPECT_EQ(loaded.reason, GetParam().reason);
  EXPECT_EQ(loaded.reason.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenObject, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& each) {
                           return std::string(each.param.name);
                         });

TEST(RelocatableObject, TellsTheFileFormsApart) {
  const std::vector<unsigned char> object = MakeSampleObject().builder.Build();
  EXPECT_TRUE(host::LooksLikeRelocatableObject(object.data(), object.size()));
  std::vector<unsigned char> shared = object;
  shared[17] = 3;  // ET_DYN
  EXPECT_FALSE(host::LooksLikeRelocatableObject(shared.data(), shared.size()));
  EXPECT_FALSE(host::LooksLikeRelocatableObject(object.data(), 10));
}

#if defined(PRINTER_TARGET_OBJECT_FILE)
// The plugin object that ships: its header lies in the read-only part and
// its lookup word points into the code once relocated.
TEST(RelocatableObject, LoadsThePluginObjectThatShips) {
  std::ifstream in(PRINTER_TARGET_OBJECT_FILE, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty()) << PRINTER_TARGET_OBJECT_FILE;
  Loaded loaded;
  Load(file, kBase, &loaded);
  ASSERT_TRUE(loaded.relocated) << loaded.reason;
  const host::ImagePart& rodata = loaded.object.ReadOnlyData();
  const host::ImagePart& code = loaded.object.Code();
  int headers = 0;
  for (uint32_t at = rodata.begin; at + 16 <= rodata.end; at += 4) {
    if (std::memcmp(&loaded.image[at], "KESTOVAR", 8) != 0) continue;
    ++headers;
    EXPECT_EQ(WordAt(loaded.image, at + 8), 1u);
    const uint32_t lookup = WordAt(loaded.image, at + 12);
    EXPECT_GE(lookup, kBase + code.begin);
    EXPECT_LT(lookup, kBase + code.end);
  }
  EXPECT_EQ(headers, 1);
}
#endif

}  // namespace
