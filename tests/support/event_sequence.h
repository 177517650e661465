// One counter for every recorder of the process, so that calls recorded by
// the exec, cairo, device and host stand-ins can be put in one order.
#ifndef TESTS_SUPPORT_EVENT_SEQUENCE_H
#define TESTS_SUPPORT_EVENT_SEQUENCE_H

#include <cstdint>

namespace test_support {

// The next position in the process's order of recorded events, from 1.
uint64_t NextSequence();

}  // namespace test_support

#endif
