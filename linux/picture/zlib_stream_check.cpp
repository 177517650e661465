#include "linux/picture/zlib_stream_check.h"

#include <cstring>

namespace host {
namespace {

// A code's decoding table: its first kShortBits bits (as they come, the
// first bit lowest) index an entry. Codes longer than that are decoded bit
// by bit from their counts (they are rare: they are the rare symbols).
constexpr unsigned kShortBits = 10;
constexpr unsigned kMaxBits = 15;

enum Kind : uint8_t { kInvalid = 0, kLong, kLiteral, kLength, kEnd, kDistance, kSymbol };

// An entry: the kind, and the bits it takes (the code and its extra bits).
struct Entry {
  uint8_t kind;
  uint8_t bits;
  uint16_t symbol;
};

struct Code {
  Entry table[1u << kShortBits];
  uint16_t counts[kMaxBits + 1];
  uint16_t sorted[288];  // the symbols by code
};

// The extra bits after literal/length codes 257-285 and distance codes 0-29.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class CodeOf { kLengths, kLiterals, kDistances };

// What a symbol of the code stands for, and its extra bits.
Entry EntryFor(CodeOf of, unsigned symbol, unsigned valid_symbols, unsigned length) {
  Entry entry = {kSymbol, uint8_t(length), uint16_t(symbol)};
  if (symbol >= valid_symbols) return {kInvalid, 0, 0};
  if (of == CodeOf::kLiterals) {
    entry.kind = symbol < 256 ? kLiteral : symbol == 256 ? kEnd : kLength;
    if (symbol > 256) entry.bits = uint8_t(length + kLengthExtra[symbol - 257]);
  } else if (of == CodeOf::kDistances) {
    entry.kind = kDistance;
    entry.bits = uint8_t(length + kDistanceExtra[symbol]);
  }
  return entry;
}

// Builds the code of `lengths` as zlib does, with zlib's refusals: false
// for an over-subscribed code, and for an incomplete one except an empty
// code or one of a single one-bit code (zlib takes those, and refuses the
// unused codes when they come). Symbols from `valid_symbols` on have codes
// that zlib refuses when they come.
bool Build(Code* code, const uint8_t* lengths, unsigned symbols, unsigned valid_symbols,
           CodeOf of) {
  std::memset(code->counts, 0, sizeof code->counts);
  for (unsigned s = 0; s < symbols; ++s) ++code->counts[lengths[s]];
  int left = 1;
  unsigned longest = 0;
  for (unsigned length = 1; length <= kMaxBits; ++length) {
    left = left * 2 - code->counts[length];
    if (left < 0) return false;
    if (code->counts[length] != 0) longest = length;
  }
  if (left > 0) {
    const bool empty = longest == 0;
    const bool single = longest == 1 && code->counts[1] == 1;
    if (of == CodeOf::kLengths || !(empty || single)) return false;
  }
  // Symbols in the order of their codes.
  uint16_t offsets[kMaxBits + 2] = {};
  for (unsigned length = 1; length <= kMaxBits; ++length)
    offsets[length + 1] = uint16_t(offsets[length] + code->counts[length]);
  for (unsigned s = 0; s < symbols; ++s)
    if (lengths[s] != 0) code->sorted[offsets[lengths[s]]++] = uint16_t(s);
  for (Entry& entry : code->table) entry = {kInvalid, 0, 0};
  // Canonical codes, shortest first; each fills the entries it starts.
  unsigned next = 0, at = 0;
  for (unsigned length = 1; length <= kMaxBits; ++length) {
    for (unsigned k = 0; k < code->counts[length]; ++k, ++next, ++at) {
      // The code's bits in the order they come.
      unsigned reversed = 0;
      for (unsigned b = 0; b < length; ++b) reversed |= ((next >> b) & 1u) << (length - 1 - b);
      const unsigned symbol = code->sorted[at];
      if (length <= kShortBits) {
        const Entry entry = EntryFor(of, symbol, valid_symbols, length);
        for (unsigned i = reversed; i < (1u << kShortBits); i += 1u << length)
          code->table[i] = entry;
      } else {
        code->table[reversed & ((1u << kShortBits) - 1)] = {kLong, 0, 0};
      }
    }
    next <<= 1;
  }
  if (of == CodeOf::kLiterals) {
    // Only the bits literals take matter here: an entry that starts with a
    // literal takes all the literals whose codes its bits hold.
    Entry merged[1u << kShortBits];
    for (unsigned i = 0; i < (1u << kShortBits); ++i) {
      merged[i] = code->table[i];
      if (merged[i].kind != kLiteral) continue;
      unsigned taken = merged[i].bits;
      while (taken < kShortBits) {
        const Entry& next_entry = code->table[i >> taken];
        if (next_entry.kind != kLiteral || taken + next_entry.bits > kShortBits) break;
        taken += next_entry.bits;
      }
      merged[i].bits = uint8_t(taken);
    }
    std::memcpy(code->table, merged, sizeof merged);
  }
  return true;
}

// The stream's bits, the first bit of each byte lowest.
struct BitReader {
  const uint8_t* start;
  const uint8_t* at;
  const uint8_t* end;
  uint64_t bits = 0;
  unsigned count = 0;   // bits held in `bits`
  size_t past_end = 0;  // zero bytes taken past the end

  // Holds at least 56 bits.
  void Fill() {
    if (count > 56) return;
    if (end - at >= 8) {
      // A word at a time: the bytes past those counted are loaded too, and
      // loaded again in their place by the next fill.
      uint64_t word;
      std::memcpy(&word, at, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      bits |= word << count;
      at += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      uint64_t byte = 0;
      if (at < end) {
        byte = *at++;
      } else {
        ++past_end;
      }
      bits |= byte << count;
      count += 8;
    }
  }
  unsigned Take(unsigned n) {
    const unsigned value = unsigned(bits & ((uint64_t{1} << n) - 1));
    bits >>= n;
    count -= n;
    return value;
  }
  // The position in bits from the start.
  uint64_t Position() const {
    return (uint64_t(at - start) + past_end) * 8 - count;
  }
  // Past the end by more than the lookahead: the stream is cut.
  bool Overrun() const {
    return past_end > 8;
  }
  // Moves to the next byte and lets go of the bits held.
  size_t AlignToByte() {
    const size_t byte = size_t((Position() + 7) / 8);
    at = start + byte;
    past_end = 0;
    bits = 0;
    count = 0;
    return byte;
  }
};

// Decodes one symbol (with at least 56 bits held): its entry, its bits
// taken.
inline Entry Decode(const Code& code, BitReader* in, CodeOf of, unsigned valid_symbols) {
  Entry entry = code.table[in->bits & ((1u << kShortBits) - 1)];
  if (entry.kind != kLong) {
    in->Take(entry.bits);
    return entry;
  }
  // Bit by bit, as canonical codes are read: `first` is the first code of
  // each length, `index` the first symbol with it.
  unsigned value = 0, first = 0, index = 0;
  for (unsigned length = 1; length <= kMaxBits; ++length) {
    value |= in->Take(1);
    const unsigned count = code.counts[length];
    if (value - first < count) {
      const unsigned symbol = code.sorted[index + value - first];
      const Entry found = EntryFor(of, symbol, valid_symbols, length);
      if (found.kind != kInvalid) in->Take(found.bits - length);
      return found;
    }
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return {kInvalid, 0, 0};
}

// Reads a dynamic block's header into its two codes.
bool ReadCodes(BitReader* in, Code* literals, Code* distances, Code* scratch) {
  in->Fill();
  const unsigned literal_count = in->Take(5) + 257;
  const unsigned distance_count = in->Take(5) + 1;
  const unsigned length_count = in->Take(4) + 4;
  // zlib: "too many length or distance symbols".
  if (literal_count > 286 || distance_count > 30) return false;
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  uint8_t lengths[286 + 30] = {};
  for (unsigned i = 0; i < length_count; ++i) {
    in->Fill();
    lengths[kOrder[i]] = uint8_t(in->Take(3));
  }
  if (!Build(scratch, lengths, 19, 19, CodeOf::kLengths)) return false;
  const unsigned total = literal_count + distance_count;
  std::memset(lengths, 0, sizeof lengths);
  for (unsigned have = 0; have < total;) {
    in->Fill();
    if (in->Overrun()) return false;
    const Entry entry = Decode(*scratch, in, CodeOf::kLengths, 19);
    if (entry.kind == kInvalid) return false;
    if (entry.symbol < 16) {
      lengths[have++] = uint8_t(entry.symbol);
      continue;
    }
    uint8_t repeated = 0;
    unsigned copies = 0;
    if (entry.symbol == 16) {
      if (have == 0) return false;  // zlib: "invalid bit length repeat"
      repeated = lengths[have - 1];
      copies = 3 + in->Take(2);
    } else if (entry.symbol == 17) {
      copies = 3 + in->Take(3);
    } else {
      copies = 11 + in->Take(7);
    }
    if (copies > total - have) return false;
    std::memset(lengths + have, repeated, copies);
    have += copies;
  }
  // zlib: "invalid code -- missing end-of-block".
  if (lengths[256] == 0) return false;
  return Build(literals, lengths, literal_count, 286, CodeOf::kLiterals) &&
         Build(distances, lengths + literal_count, distance_count, 30, CodeOf::kDistances);
}

// Walks a block's codes up to its end.
bool WalkBlock(BitReader* reader, const Code& literals, const Code& distances) {
  constexpr uint64_t kMask = (1u << kShortBits) - 1;
  // A copy the compiler can hold in registers (the tables' bytes could
  // otherwise alias it); written back when the block ends.
  BitReader copy = *reader;
  BitReader* const in = &copy;
  const auto done = [&](bool ended) {
    *reader = copy;
    return ended;
  };
  for (;;) {
    in->Fill();
    Entry entry = literals.table[in->bits & kMask];
    // Most codes are short literals, several to an entry: two entries at a
    // time (56 bits hold two entries' 20, and a length with its distance).
    if (entry.kind == kLiteral) {
      in->Take(entry.bits);
      entry = literals.table[in->bits & kMask];
      if (entry.kind == kLiteral) {
        in->Take(entry.bits);
        continue;
      }
    }
    if (entry.kind == kLong) {
      if (in->Overrun()) return done(false);
      entry = Decode(literals, in, CodeOf::kLiterals, 286);
    } else {
      in->Take(entry.bits);
    }
    if (entry.kind == kLiteral) continue;
    if (entry.kind == kEnd) return done(!in->Overrun());
    if (entry.kind != kLength) return done(false);
    // A length with its extra bits takes at most 20 bits, a distance with
    // its extra bits 28.
    in->Fill();
    if (in->Overrun()) return done(false);
    if (Decode(distances, in, CodeOf::kDistances, 30).kind != kDistance) return done(false);
  }
}

}  // namespace

bool ZlibTakesStream(const uint8_t* stream, size_t size, uint64_t inflated) {
  if (size < 2) return false;
  // A window under 32 KiB: zlib refuses distances past it that libdeflate
  // takes. Within the window they are alike.
  const unsigned window_bits = (stream[0] >> 4) + 8u;
  if (window_bits < 15 && inflated > (uint64_t{1} << window_bits)) return false;
  Code literals, distances, scratch;
  bool fixed_built = false;
  Code fixed_literals, fixed_distances;
  BitReader in = {stream, stream + 2, stream + size};
  for (bool last = false; !last;) {
    in.Fill();
    last = in.Take(1) != 0;
    const unsigned type = in.Take(2);
    if (type == 0) {
      // Stored: LEN and NLEN after the byte boundary (libdeflate checks
      // that they agree), then LEN bytes.
      const size_t at = in.AlignToByte();
      if (at > size || size - at < 4) return false;
      const size_t length = size_t{stream[at]} | size_t{stream[at + 1]} << 8;
      if (size - at - 4 < length) return false;
      in.at = stream + at + 4 + length;
      continue;
    }
    if (type == 1) {
      if (!fixed_built) {
        // The fixed codes have all 288 and 32 symbols; zlib refuses the
        // last two of each.
        uint8_t lengths[288], distance_lengths[32];
        for (unsigned c = 0; c < 288; ++c) lengths[c] = c < 144 ? 8 : c < 256 ? 9 : c < 280 ? 7 : 8;
        std::memset(distance_lengths, 5, sizeof distance_lengths);
        Build(&fixed_literals, lengths, 288, 286, CodeOf::kLiterals);
        Build(&fixed_distances, distance_lengths, 32, 30, CodeOf::kDistances);
        fixed_built = true;
      }
      if (!WalkBlock(&in, fixed_literals, fixed_distances)) return false;
      continue;
    }
    if (type == 3) return false;
    if (!ReadCodes(&in, &literals, &distances, &scratch) || !WalkBlock(&in, literals, distances))
      return false;
  }
  return in.Position() <= uint64_t{size} * 8;
}

}  // namespace host
