/*
 * Draws each number from one atomic counter, so concurrent callers never get the same one.
 */
#include "tests/support/event_sequence.h"

#include <atomic>

namespace test_support {

uint64_t NextSequence() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

}  // namespace test_support
