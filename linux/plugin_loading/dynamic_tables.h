// What the checks of a shared object's dynamic section share: its entries
// as the dynamic loader keeps them, and its string table.
#ifndef LINUX_PLUGIN_LOADING_DYNAMIC_TABLES_H
#define LINUX_PLUGIN_LOADING_DYNAMIC_TABLES_H

#include <link.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "linux/plugin_loading/loaded_segments.h"

namespace host {

// The entries before DT_NULL. The loader keeps the last value of each tag
// (DT_NEEDED aside, of which every one counts).
struct DynamicValues {
  std::map<int64_t, uint64_t> last;
  std::vector<uint64_t> needed;  // the names' offsets in the string table
  uint64_t dynamic_address = 0;  // where the section itself lies: the loader
  uint64_t dynamic_size = 0;     // reads it, so no relocation may patch it

  bool Has(int64_t tag) const { return last.count(tag) != 0; }
  uint64_t Get(int64_t tag) const {
    const auto found = last.find(tag);
    return found == last.end() ? 0 : found->second;
  }
};

// The string table in the file; it ends with a zero byte, so every offset
// inside it starts a whole text.
struct StringTable {
  const unsigned char* bytes = nullptr;
  uint64_t size = 0;

  bool Holds(uint64_t offset) const { return offset < size; }
  std::string At(uint64_t offset) const { return reinterpret_cast<const char*>(bytes + offset); }
};

// The symbol table's entries the loader may read: those the hash tables
// reach and those relocations name. Empty when they are readable and each
// name lies in `strings`; else why not. `count` is one past the highest
// index used.
std::string CheckSymbols(const LoadedSegments& segments, const DynamicValues& values,
                         const StringTable& strings, uint64_t count);

// DT_HASH and DT_GNU_HASH: within the loaded bytes, of sizes the loader
// takes, every chain ending. Sets `count` to one past the highest symbol
// index they reach.
std::string CheckHashTables(const LoadedSegments& segments, const DynamicValues& values,
                            uint64_t* count);

// The version records (DT_VERSYM, DT_VERNEED, DT_VERDEF): within the loaded
// bytes, names in `strings`, each needed file one of the DT_NEEDED names,
// and every version index of the `count` symbols one the records define.
std::string CheckVersions(const LoadedSegments& segments, const DynamicValues& values,
                          const StringTable& strings, uint64_t count);

}  // namespace host

#endif
