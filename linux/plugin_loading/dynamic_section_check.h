// Checks what the dynamic loader follows from a shared object's dynamic
// section before it is given the file: the loader trusts every address and
// size there, and one that points past the tables ends the process with a
// signal, an assertion or a hang inside dlopen.
#ifndef LINUX_PLUGIN_LOADING_DYNAMIC_SECTION_CHECK_H
#define LINUX_PLUGIN_LOADING_DYNAMIC_SECTION_CHECK_H

#include <link.h>

#include <string>

#include "linux/plugin_loading/loaded_segments.h"

namespace host {

// Empty when the dynamic section that `dynamic` (the PT_DYNAMIC program
// header) describes, and the string, symbol, hash, version and relocation
// tables it names, lie in `segments` with sizes the loader takes, every
// name inside the string table; else why not, as one short phrase.
std::string CheckDynamicSection(const LoadedSegments& segments, const ElfW(Phdr) & dynamic);

}  // namespace host

#endif
