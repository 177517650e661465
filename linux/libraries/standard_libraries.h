#ifndef LINUX_LIBRARIES_STANDARD_LIBRARIES_H
#define LINUX_LIBRARIES_STANDARD_LIBRARIES_H

namespace exec_layer {

// Registers the libraries a plugin may open: dos.library, utility.library,
// locale.library (none of whose functions exist here) and cairo.library.
void AddStandardLibraries();

}  // namespace exec_layer

#endif
