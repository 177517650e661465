// The readable memory of this test program as loaded, to be searched the way
// the host searches a loaded plugin file.
#ifndef TESTS_FRAME_LOADED_IMAGE_H
#define TESTS_FRAME_LOADED_IMAGE_H

#include <cstddef>
#include <functional>

namespace test_support_frame {

// Calls `visit` with the address of every byte of the program's loaded,
// readable segments at which `prefix` (of `length` bytes) starts, on
// `step`-byte boundaries.
void FindInLoadedProgram(const char* prefix, size_t length, size_t step,
                         const std::function<void(const unsigned char*)>& visit);

}  // namespace test_support_frame

#endif
