// Finds a loaded plugin file's PluginHeader. Nothing refers to the header:
// it is found by its magic in the file's read-only memory.
#ifndef LINUX_HOST_PLUGIN_HEADER_SCAN_H
#define LINUX_HOST_PLUGIN_HEADER_SCAN_H

#include <cstdint>

#include "platform/host.h"

namespace host {

struct HeaderScan {
  bool magic_found = false;            // some 4-byte aligned "KESTOVAR" in read-only memory
  ULONG version = 0;                   // the version beside the first magic found
  FindEntryFunction lookup = nullptr;  // set when a version 1 header was found
};

// Scans the object that dlopen() returned as `handle`: its PT_LOAD segments
// without write permission and its PT_GNU_RELRO range (read-only once
// relocated, which is where a header holding a pointer lives). The first
// header with version PLUGIN_HEADER_VERSION wins.
HeaderScan ScanForPluginHeader(void* handle);

// Scans the bytes [begin, end) of memory, as above; adds to `result`.
void ScanMemoryForPluginHeader(uintptr_t begin, uintptr_t end, HeaderScan* result);

}  // namespace host

#endif
