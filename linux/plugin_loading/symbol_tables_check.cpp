// The dynamic loader looks symbols up through the hash tables and reads
// the symbols, their names and their versions without any bound of its
// own: a bloom filter whose size is not a power of two stops it at an
// assertion, a chain that runs on reads past the file. These checks bound
// every read it makes there.
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <set>
#include <vector>

#include "linux/plugin_loading/dynamic_tables.h"

namespace host {
namespace {

using Symbol = ElfW(Sym);
using Word32 = uint32_t;

std::string Number(uint64_t value) {
  return std::to_string(value);
}

bool PowerOfTwo(uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// nbucket, nchain, then the buckets and the chains, each a symbol index.
std::string CheckSysvHash(const LoadedSegments& segments, uint64_t at, uint64_t* count) {
  Elf_Symndx head[2];
  if (!segments.Read(at, &head)) return "its hash table lies outside its segments";
  const uint64_t buckets = head[0];
  const uint64_t chains = head[1];
  const uint64_t room = segments.FileBytesFrom(at) / sizeof(Elf_Symndx);
  if (buckets > room || chains > room || 2 + buckets + chains > room) {
    return "its hash table lies outside its segments";
  }
  const unsigned char* bytes = segments.FileBytes(at, (2 + buckets + chains) * sizeof(Elf_Symndx));
  auto entry = [&](uint64_t index) {
    Elf_Symndx value;
    __builtin_memcpy(&value, bytes + (2 + index) * sizeof value, sizeof value);
    return uint64_t{value};
  };
  for (uint64_t i = 0; i < buckets + chains; ++i) {
    if (entry(i) >= chains) {
      return "its hash table names symbol " + Number(entry(i)) + " of " + Number(chains);
    }
  }
  // A chain that comes back to itself would keep a lookup going for ever.
  enum : unsigned char { kUnseen, kOnPath, kEnds };
  // Within the loaded bytes, so the counts fit this machine's sizes.
  std::vector<unsigned char> state(static_cast<size_t>(chains), kUnseen);
  std::vector<size_t> path;
  for (size_t start = 1; start < chains; ++start) {
    size_t index = start;
    while (index != STN_UNDEF && state[index] == kUnseen) {
      state[index] = kOnPath;
      path.push_back(index);
      index = static_cast<size_t>(entry(buckets + index));
    }
    if (index != STN_UNDEF && state[index] == kOnPath) return "its hash table's chains loop";
    for (const size_t seen : path) state[seen] = kEnds;
    path.clear();
  }
  *count = chains;
  return "";
}

// nbuckets, symoffset, bloom_size, bloom_shift; the bloom words; the
// buckets; then one hash a symbol from symoffset on, the last of each chain
// marked by its lowest bit.
std::string CheckGnuHash(const LoadedSegments& segments, uint64_t at, uint64_t* count) {
  Word32 head[4];
  if (!segments.Read(at, &head)) return "its GNU hash table lies outside its segments";
  const uint64_t buckets = head[0];
  const uint64_t first_symbol = head[1];
  const uint64_t bloom_words = head[2];
  if (!PowerOfTwo(bloom_words)) {
    return "its GNU hash table's bloom filter has " + Number(bloom_words) +
           " words, not a power of two";
  }
  if (head[3] >= 8 * sizeof(ElfW(Addr))) {
    return "its GNU hash table's bloom shift of " + Number(head[3]) + " is too large";
  }
  const uint64_t room = segments.FileBytesFrom(at);
  if (bloom_words > room || buckets > room ||
      sizeof head + bloom_words * sizeof(ElfW(Addr)) + buckets * sizeof(Word32) > room) {
    return "its GNU hash table lies outside its segments";
  }
  const uint64_t bucket_at = at + sizeof head + bloom_words * sizeof(ElfW(Addr));
  const uint64_t chain_at = bucket_at + buckets * sizeof(Word32);
  const uint64_t chain_room = segments.FileBytesFrom(chain_at) / sizeof(Word32);
  std::vector<bool> walked(static_cast<size_t>(chain_room), false);
  uint64_t highest = 0;
  bool any = false;
  for (uint64_t b = 0; b < buckets; ++b) {
    Word32 symbol = 0;
    segments.Read(bucket_at + b * sizeof symbol, &symbol);
    if (symbol == 0) continue;
    if (symbol < first_symbol) {
      return "its GNU hash table's bucket " + Number(b) + " names symbol " + Number(symbol) +
             ", below its first hashed symbol " + Number(first_symbol);
    }
    // Walked chains end where they ended before; so the work is the chains'.
    for (uint64_t index = symbol;; ++index) {
      if (index - first_symbol >= chain_room) {
        return "its GNU hash table's chains run outside its segments";
      }
      const size_t position = static_cast<size_t>(index - first_symbol);
      if (walked[position]) break;
      walked[position] = true;
      any = true;
      if (index > highest) highest = index;
      Word32 hash = 0;
      segments.Read(chain_at + position * sizeof hash, &hash);
      if ((hash & 1) != 0) break;
    }
  }
  *count = any ? highest + 1 : 0;
  return "";
}

}  // namespace

std::string CheckHashTables(const LoadedSegments& segments, const DynamicValues& values,
                            uint64_t* count) {
  *count = 0;
  uint64_t reached = 0;
  if (values.Has(DT_HASH)) {
    std::string reason = CheckSysvHash(segments, values.Get(DT_HASH), &reached);
    if (!reason.empty()) return reason;
    *count = std::max(*count, reached);
  }
  if (values.Has(DT_GNU_HASH)) {
    std::string reason = CheckGnuHash(segments, values.Get(DT_GNU_HASH), &reached);
    if (!reason.empty()) return reason;
    *count = std::max(*count, reached);
  }
  return "";
}

std::string CheckSymbols(const LoadedSegments& segments, const DynamicValues& values,
                         const StringTable& strings, uint64_t count) {
  if (count == 0) return "";
  if (!values.Has(DT_SYMTAB)) return "it uses symbols but has no symbol table";
  const uint64_t at = values.Get(DT_SYMTAB);
  if (count > segments.FileBytesFrom(at) / sizeof(Symbol)) {
    return "its symbol table reaches outside its loaded bytes";
  }
  const unsigned char* bytes = segments.FileBytes(at, count * sizeof(Symbol));
  for (uint64_t i = 0; i < count; ++i) {
    Symbol symbol;
    __builtin_memcpy(&symbol, bytes + i * sizeof symbol, sizeof symbol);
    if (!strings.Holds(symbol.st_name)) {
      return "its symbol " + Number(i) + " names a text outside its string table";
    }
  }
  return "";
}

namespace {

// Walks a list of records linked by byte distances from one to the next (0
// ends it), as the loader does. `budget` bounds the steps of all walks
// together: a list the file cannot hold is refused.
template <typename Record, typename Visit>
std::string Walk(const LoadedSegments& segments, uint64_t at, const char* what, uint64_t* budget,
                 Visit visit) {
  for (;;) {
    Record record;
    if (!segments.Read(at, &record))
      return std::string("its ") + what + " lie outside its segments";
    if (*budget == 0) return std::string("its ") + what + " are more than the file holds";
    --*budget;
    uint64_t next = 0;
    std::string reason = visit(record, at, &next);
    if (!reason.empty()) return reason;
    if (next == 0) return "";
    at += next;
  }
}

}  // namespace

std::string CheckVersions(const LoadedSegments& segments, const DynamicValues& values,
                          const StringTable& strings, uint64_t count) {
  uint64_t budget = 0;
  for (const ElfW(Phdr) & load : segments.Loads()) budget += load.p_filesz / 8 + 1;
  uint64_t highest_index = 0;
  std::set<std::string> needed;
  for (const uint64_t name : values.needed) needed.insert(strings.At(name));
  auto name_at = [&](uint64_t offset, const char* whose) {
    return strings.Holds(offset)
               ? std::string()
               : std::string("its ") + whose + " names a text outside its string table";
  };
  if (values.Has(DT_VERNEED)) {
    std::string reason = Walk<ElfW(Verneed)>(
        segments, values.Get(DT_VERNEED), "needed versions", &budget,
        [&](const ElfW(Verneed) & file, uint64_t at, uint64_t * next) {
          *next = file.vn_next;
          std::string why = name_at(file.vn_file, "needed version");
          if (!why.empty()) return why;
          // The loader finds the file among those it loaded for this one.
          if (needed.count(strings.At(file.vn_file)) == 0) {
            return std::string("its needed versions name a file it does not need");
          }
          return Walk<ElfW(Vernaux)>(
              segments, at + file.vn_aux, "needed versions", &budget,
              [&](const ElfW(Vernaux) & version, uint64_t, uint64_t * aux_next) {
                *aux_next = version.vna_next;
                highest_index = std::max<uint64_t>(highest_index, version.vna_other);
                return name_at(version.vna_name, "needed version");
              });
        });
    if (!reason.empty()) return reason;
  }
  if (values.Has(DT_VERDEF)) {
    std::string reason = Walk<ElfW(Verdef)>(
        segments, values.Get(DT_VERDEF), "version definitions", &budget,
        [&](const ElfW(Verdef) & definition, uint64_t at, uint64_t * next) {
          *next = definition.vd_next;
          highest_index = std::max<uint64_t>(highest_index, definition.vd_ndx);
          ElfW(Verdaux) first;
          if (!segments.Read(at + definition.vd_aux, &first)) {
            return std::string("its version definitions lie outside its segments");
          }
          return name_at(first.vda_name, "version definition");
        });
    if (!reason.empty()) return reason;
  }
  if (!values.Has(DT_VERSYM) || count == 0) return "";
  const uint64_t at = values.Get(DT_VERSYM);
  if (count > segments.FileBytesFrom(at) / sizeof(ElfW(Half))) {
    return "its symbol versions lie outside its segments";
  }
  // The loader keeps one slot a version index up to the highest defined
  // or needed, and none at all when there is none.
  for (uint64_t i = 0; i < count; ++i) {
    ElfW(Half) version = 0;
    segments.Read(at + i * sizeof version, &version);
    const uint64_t index = version & 0x7FFF;
    if (index != 0 && index > highest_index) {
      return "its symbol " + Number(i) + " has version " + Number(index) +
             ", which none of its version records gives";
    }
  }
  return "";
}

}  // namespace host
