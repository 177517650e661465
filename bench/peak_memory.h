// The process's peak resident memory (VmHWM), and resetting it so that the
// peak of one timed region can be read apart from what came before it.
#ifndef BENCH_PEAK_MEMORY_H
#define BENCH_PEAK_MEMORY_H

#include <cstdint>

namespace bench {

// Sets the peak to what is resident now. False where the kernel does not
// allow it: the peak then includes everything since the process started.
bool ResetPeakMemory();

// VmHWM in bytes; 0 when it cannot be read.
uint64_t PeakMemoryBytes();

}  // namespace bench

#endif
