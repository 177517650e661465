/*
 * Assembles a 32-bit ELF relocatable object in memory from sections, symbols and relocations. The
 * Add calls hand out the indices that later symbols and relocations refer to, so sections come
 * first, then symbols, then relocations. Build lays the file out front to back: room for the
 * header, section contents, relocation tables, symbol and string tables, and last the section
 * header table. A ready-made sample and a file writer complete it.
 */
#include "tests/support/elf_object_builder.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace test_support {
namespace {

// Appends the low `bytes` bytes of `value` and drops higher bits. For 0x1234 in two bytes,
// big-endian shifts by 8 and then 0, giving 12 34; little-endian gives 34 12.
void Put(std::vector<unsigned char>* out, uint64_t value, int bytes, bool big_endian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
    out->push_back(static_cast<unsigned char>(value >> shift));
  }
}

void Align(std::vector<unsigned char>* out, size_t align) {
  while (out->size() % align != 0) out->push_back(0);
}

// Returns the offset at which the name starts, which is what headers and symbols store. Callers
// begin each table with a zero byte, so offset 0 is the empty name and the first real name lands
// at 1.
uint32_t AddName(std::vector<unsigned char>* table, const std::string& name) {
  const uint32_t at = static_cast<uint32_t>(table->size());
  table->insert(table->end(), name.begin(), name.end());
  table->push_back(0);
  return at;
}

// Always big-endian, whatever byte order the builder is set to.
std::vector<unsigned char> Words(std::initializer_list<uint32_t> words) {
  std::vector<unsigned char> bytes;
  for (uint32_t word : words) Put(&bytes, word, 4, true);
  return bytes;
}

}  // namespace

ElfSection Section(const std::string& name, uint32_t type, uint32_t flags, uint32_t align,
                   std::vector<unsigned char> bytes, uint32_t nobits_size) {
  ElfSection section;
  section.name = name;
  section.type = type;
  section.flags = flags;
  section.align = align;
  section.bytes = std::move(bytes);
  section.nobits_size = nobits_size;
  return section;
}

uint16_t ElfObjectBuilder::AddSection(const ElfSection& section) {
  sections_.push_back(section);
  // The size after the push is the index, since ELF reserves section 0 for the null header: the
  // first section gets 1. Symbols are numbered in the same way.
  return static_cast<uint16_t>(sections_.size());
}

uint32_t ElfObjectBuilder::AddSymbol(const ElfSymbol& symbol) {
  symbols_.push_back(symbol);
  return static_cast<uint32_t>(symbols_.size());
}

std::vector<unsigned char> ElfObjectBuilder::Build() const {
  const bool big = data == 2;
  struct Header {
    uint32_t name, type, flags, offset, size, link, info, align, entsize;
  };
  std::vector<Header> headers(1, Header{});
  std::vector<unsigned char> names(1, 0);
  std::vector<unsigned char> file(52, 0);

  for (const ElfSection& section : sections_) {
    // An alignment of 0 counts as 1, because Align would otherwise divide by zero; the header
    // still records the 0.
    Align(&file, section.align == 0 ? 1 : section.align);
    Header header{AddName(&names, section.name),
                  section.type,
                  section.flags,
                  static_cast<uint32_t>(file.size()),
                  0,
                  0,
                  0,
                  section.align,
                  0};
    // Such a section takes up no bytes in the file, so its size must come from the separate field.
    if (section.type == kNobits) {
      header.size = section.nobits_size;
    } else {
      header.size = static_cast<uint32_t>(section.bytes.size());
      file.insert(file.end(), section.bytes.begin(), section.bytes.end());
    }
    // Replaces the offset in the header only; the bytes stay where they were put, so the two can
    // disagree.
    if (section.offset) header.offset = *section.offset;
    headers.push_back(header);
  }
  // One relocation table for each section that has relocations.
  for (uint16_t patched = 1; patched <= sections_.size(); ++patched) {
    std::vector<unsigned char> table;
    for (const ElfRelocation& relocation : relocations_) {
      if (relocation.section != patched) continue;
      Put(&table, relocation.offset, 4, big);
      // The symbol index fills the upper 24 bits and the type the low 8: symbol 3 with type 10
      // gives 0x30A.
      Put(&table, uint64_t{relocation.symbol} << 8 | relocation.type, 4, big);
      Put(&table, static_cast<uint32_t>(relocation.addend), 4, big);
    }
    // A relocation whose section number is 0 or beyond the last added section matches no pass and
    // is not written.
    if (table.empty()) continue;
    Align(&file, 4);
    headers.push_back(Header{AddName(&names, ".rela" + sections_[patched - 1].name), 4, 0,
                             static_cast<uint32_t>(file.size()),
                             static_cast<uint32_t>(table.size()), 0, patched, 4, 12});
    file.insert(file.end(), table.begin(), table.end());
  }
  // The relocation tables name the symbol table, which comes next.
  const uint32_t symtab = static_cast<uint32_t>(headers.size());
  // Added sections fill indices 1 to sections_.size(), so the rest so far are relocation tables.
  // In the sample, sections are 1 to 5, relocation tables 6 to 8 and the symbol table 9.
  for (size_t i = 1 + sections_.size(); i < headers.size(); ++i) headers[i].link = symtab;

  std::vector<unsigned char> strings(1, 0);
  // Sixteen zero bytes form the null symbol, so the first added symbol has index 1.
  std::vector<unsigned char> symbols(16, 0);
  for (const ElfSymbol& symbol : symbols_) {
    Put(&symbols, AddName(&strings, symbol.name), 4, big);
    Put(&symbols, symbol.value, 4, big);
    Put(&symbols, 0, 4, big);
    symbols.push_back(0x10);  // global, no type
    symbols.push_back(0);
    Put(&symbols, symbol.section, 2, big);
  }
  Align(&file, 4);
  // The link is the string table, which must therefore be the very next header. The info field is
  // the index of the first global symbol: 1, as only the null symbol is local.
  headers.push_back(Header{AddName(&names, ".symtab"), 2, 0, static_cast<uint32_t>(file.size()),
                           static_cast<uint32_t>(symbols.size()), symtab + 1, 1, 4, 16});
  file.insert(file.end(), symbols.begin(), symbols.end());
  headers.push_back(Header{AddName(&names, ".strtab"), 3, 0, static_cast<uint32_t>(file.size()),
                           static_cast<uint32_t>(strings.size()), 0, 0, 1, 0});
  file.insert(file.end(), strings.begin(), strings.end());
  const uint32_t names_index = static_cast<uint32_t>(headers.size());
  // Added before the header below takes the table's size, so that the table includes its own name.
  const uint32_t names_name = AddName(&names, ".shstrtab");
  headers.push_back(Header{names_name, 3, 0, static_cast<uint32_t>(file.size()),
                           static_cast<uint32_t>(names.size()), 0, 0, 1, 0});
  file.insert(file.end(), names.begin(), names.end());

  Align(&file, 4);
  const uint32_t table = static_cast<uint32_t>(file.size());
  for (const Header& header : headers) {
    // This is the field order of an ELF32 section header; the fixed 0 is the address, as a
    // relocatable object has none yet. Ten words make the 40 bytes given as e_shentsize.
    for (uint32_t word : {header.name, header.type, header.flags, uint32_t{0}, header.offset,
                          header.size, header.link, header.info, header.align, header.entsize}) {
      Put(&file, word, 4, big);
    }
  }

  std::vector<unsigned char> start = {0x7f, 'E', 'L', 'F', elf_class, data, 1};
  start.resize(16, 0);
  Put(&start, 1, 2, big);        // relocatable
  Put(&start, machine, 2, big);  // e_machine
  Put(&start, 1, 4, big);        // e_version
  Put(&start, 0, 4, big);        // e_entry
  Put(&start, 0, 4, big);        // e_phoff
  Put(&start, table, 4, big);    // e_shoff
  Put(&start, 0, 4, big);        // e_flags
  Put(&start, 52, 2, big);       // e_ehsize
  Put(&start, 0, 2, big);        // e_phentsize
  Put(&start, 0, 2, big);        // e_phnum
  Put(&start, 40, 2, big);       // e_shentsize
  Put(&start, headers.size(), 2, big);
  Put(&start, names_index, 2, big);
  // The header can be filled in only now that the table's offset and the section count are known.
  // It is exactly 52 bytes long and replaces the zeros reserved at the start.
  std::copy(start.begin(), start.end(), file.begin());
  return file;
}

// .text                         .rodata              .data
//  0 lis   r3, message+0x7000@ha  0 "hello\0\0\0"     0 .long counter+4
//  4 addi  r3, r3, message+0x7000@l  8 .long helper    4 .long __abox__
//  8 bl    helper                                   .bss: 16 bytes
// 12 blr
// 16 helper: bl entry
// 20 blr
SampleObject MakeSampleObject() {
  SampleObject sample;
  // A reference, so that everything is added to the builder inside the returned sample.
  ElfObjectBuilder& b = sample.builder;
  sample.text = b.AddSection(
      Section(".text", kProgbits, kAlloc | kExec, 4,
              Words({0x3C600000, 0x38630000, 0x48000001, 0x4E800020, 0x48000001, 0x4E800020})));
  sample.rodata = b.AddSection(
      Section(".rodata", kProgbits, kAlloc, 4, {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0}));
  sample.data = b.AddSection(Section(".data", kProgbits, kAlloc | kWrite, 4, Words({0, 0})));
  sample.bss = b.AddSection(Section(".bss", kNobits, kAlloc | kWrite, 8, {}, 16));
  sample.comment = b.AddSection(Section(".comment", kProgbits, 0, 1, {'G', 'C', 'C', 0}));
  sample.entry = b.AddSymbol({"entry", sample.text, 0});
  sample.helper = b.AddSymbol({"helper", sample.text, 16});
  sample.message = b.AddSymbol({"message", sample.rodata, 0});
  sample.counter = b.AddSymbol({"counter", sample.bss, 0});
  sample.mark = b.AddSymbol({"__abox__", kAbsolute, 1});
  // Offsets 2 and 6 are the low halves of the big-endian instruction words, where the 16-bit
  // immediates sit. The addend can make the high half carry: with message at 0x10001000 the sum is
  // 0x10008000, whose low half is negative when sign-extended, so @ha is 0x1001.
  b.AddRelocation({sample.text, 2, kAddr16Ha, sample.message, 0x7000});
  b.AddRelocation({sample.text, 6, kAddr16Lo, sample.message, 0x7000});
  b.AddRelocation({sample.text, 8, kRel24, sample.helper, 0});
  b.AddRelocation({sample.text, 16, kRel24, sample.entry, 0});
  b.AddRelocation({sample.rodata, 8, kAddr32, sample.helper, 0});
  b.AddRelocation({sample.data, 0, kAddr32, sample.counter, 4});
  b.AddRelocation({sample.data, 4, kAddr32, sample.mark, 0});
  return sample;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Also catches a file that could not be opened, since the stream is then already in a failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace test_support
