/*
 * Walks a HEIF file's boxes in memory to name the codec of its primary item. HeifPrimaryCodec
 * takes the item's id from pitm inside the first meta box and passes iinf to CodecOfItem, which
 * looks that id up among the infe entries. Bytes does the bounds checks for both, and a failed
 * read ends the walk or skips the entry.
 */
#include "linux/picture/heif_item_codec.h"

#include <cstring>

namespace host {
namespace {

// A run of bytes read from the front, never past its end.
struct Bytes {
  const uint8_t* at;
  size_t left;

  // A take that fails moves nothing, so at and left still agree.
  bool Take(size_t count, const uint8_t** taken) {
    if (count > left) return false;
    *taken = at;
    at += count;
    left -= count;
    return true;
  }
  // Big-endian: bytes 01 02 give 258. Widths above 4 would lose their leading bytes.
  bool Number(size_t width, uint32_t* value) {
    const uint8_t* p = nullptr;
    if (!Take(width, &p)) return false;
    *value = 0;
    for (size_t i = 0; i < width; ++i) *value = *value << 8 | p[i];
    return true;
  }
};

// The next box: its type and its body (after the size and type, and after
// version and flags for a full box).
bool NextBox(Bytes* in, char type[4], Bytes* body) {
  uint32_t size = 0;
  const uint8_t* name = nullptr;
  if (!in->Number(4, &size) || !in->Take(4, &name)) return false;
  std::memcpy(type, name, 4);
  size_t length = 0;
  if (size == 1) {
    // The length follows in 64 bits and counts the 16 header bytes: 24 leaves a body of 8. One
    // that needs the high half is refused.
    uint32_t high = 0, low = 0;
    if (!in->Number(4, &high) || !in->Number(4, &low) || high != 0 || low < 16) return false;
    length = low - 16;
  } else if (size == 0) {
    // Size 0 stretches the box to the end of what encloses it.
    length = in->left;
  } else {
    if (size < 8) return false;
    length = size - 8;
  }
  const uint8_t* start = nullptr;
  if (!in->Take(length, &start)) return false;
  *body = {start, length};
  return true;
}

bool Is(const char type[4], const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

const char* CodecOfType(const uint8_t* type) {
  static const struct {
    const char* type;
    const char* codec;
  } kCodecs[] = {{"hvc1", "HEVC"}, {"av01", "AV1"},         {"vvc1", "VVC"},
                 {"avc1", "AVC"},  {"jpeg", "JPEG"},        {"j2k1", "JPEG 2000"},
                 {"evc1", "EVC"},  {"unci", "uncompressed"}};
  for (const auto& known : kCodecs)
    if (std::memcmp(type, known.type, 4) == 0) return known.codec;
  return nullptr;
}

// In iinf's entries, the codec of item `id`; for a picture made of others
// (a grid of tiles, an overlay), the codec of the first coded item.
const char* CodecOfItem(Bytes iinf, uint32_t id) {
  uint32_t version = 0, count = 0;
  // The top byte of the first four is the version, the rest flags. The count is only stepped over,
  // since the loop stops when the boxes run out.
  if (!iinf.Number(4, &version) || !iinf.Number(version >> 24 == 0 ? 2 : 4, &count)) return nullptr;
  const char* first_coded = nullptr;
  bool composed = false;
  char type[4];
  Bytes infe{};
  while (NextBox(&iinf, type, &infe)) {
    if (!Is(type, "infe")) continue;
    uint32_t infe_version = 0, item = 0, protection = 0;
    const uint8_t* item_type = nullptr;
    if (!infe.Number(4, &infe_version)) continue;
    infe_version >>= 24;
    if (infe_version < 2) continue;  // no item type before version 2
    if (!infe.Number(infe_version == 2 ? 2 : 4, &item) || !infe.Number(2, &protection) ||
        !infe.Take(4, &item_type))
      continue;
    const char* codec = CodecOfType(item_type);
    // Noted before the id is compared, so coded items listed ahead of a grid count too.
    if (first_coded == nullptr) first_coded = codec;
    if (item != id) continue;
    if (codec != nullptr) return codec;
    // The loop carries on after this, as the first coded item may come later in the list.
    composed = std::memcmp(item_type, "grid", 4) == 0 || std::memcmp(item_type, "iovl", 4) == 0 ||
               std::memcmp(item_type, "iden", 4) == 0;
  }
  return composed ? first_coded : nullptr;
}

}  // namespace

const char* HeifPrimaryCodec(const uint8_t* data, size_t size) {
  Bytes file{data, size};
  char type[4];
  Bytes box{};
  while (NextBox(&file, type, &box)) {
    if (!Is(type, "meta")) continue;
    uint32_t flags = 0;
    if (!box.Number(4, &flags)) return nullptr;
    Bytes child{}, iinf{};
    bool have_iinf = false, have_primary = false;
    uint32_t primary = 0;
    while (NextBox(&box, type, &child)) {
      if (Is(type, "pitm")) {
        uint32_t version = 0;
        have_primary =
            child.Number(4, &version) && child.Number(version >> 24 == 0 ? 2 : 4, &primary);
      }
      // Kept for after the loop, because pitm may follow iinf.
      if (Is(type, "iinf")) iinf = child, have_iinf = true;
    }
    return have_iinf && have_primary ? CodecOfItem(iinf, primary) : nullptr;
  }
  return nullptr;
}

}  // namespace host
