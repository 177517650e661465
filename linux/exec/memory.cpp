// AllocVec keeps each block's size in front of it, as the system does, so
// that FreeVec needs only the address.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "linux/exec/exec_internal.h"

namespace exec_layer::internal {
namespace {

// Keeps the block after it aligned for any kind of value.
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
};

// Blocks of this size and more get pages of their own from the system, which
// come zeroed: calloc then clears nothing by hand. glibc would otherwise raise
// its threshold after the first large block is freed, and a host that prints
// again would have each document room cleared byte by byte.
constexpr int kOwnPagesFrom = 1 << 20;

void KeepLargeBlocksOnTheirOwnPages() {
  static const bool kept = mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom) == 1;
  (void)kept;
}

}  // namespace

APTR AllocVec(ULONG size, ULONG flags) {
  if (size == 0) return nullptr;
  KeepLargeBlocksOnTheirOwnPages();
  const size_t total = sizeof(BlockHeader) + size_t{size};
  void* raw = (flags & MEMF_CLEAR) != 0 ? std::calloc(1, total) : std::malloc(total);
  if (raw == nullptr) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  Counters& c = Count();
  ++c.blocks;
  c.bytes += size;
  ++c.allocations;
  return header + 1;
}

void FreeVec(APTR block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Counters& c = Count();
  --c.blocks;
  c.bytes -= header->size;
  std::free(header);
}

}  // namespace exec_layer::internal
