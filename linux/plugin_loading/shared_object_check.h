// Checks a plugin file's ELF header, program headers and dynamic section
// against the file's size and this machine before the dynamic loader maps
// it: the loader trusts them, and a file cut short or with a bad dynamic
// section ends the process with a signal inside dlopen.
#ifndef LINUX_PLUGIN_LOADING_SHARED_OBJECT_CHECK_H
#define LINUX_PLUGIN_LOADING_SHARED_OBJECT_CHECK_H

#include <string>
#include <vector>

namespace host {

// Empty when the file at `path` is a shared object that this machine's
// loader can map safely; else why not, as one short phrase ("the file ends
// at byte 600, inside its program headers", "built for PowerPC, not for
// x86-64").
std::string CheckSharedObject(const std::string& path);

// The same check of a file's bytes already read.
std::string CheckSharedObjectBytes(const std::vector<unsigned char>& file);

}  // namespace host

#endif
