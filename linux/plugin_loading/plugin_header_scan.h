// Finds a loaded plugin file's PluginHeader. Nothing refers to the header:
// it is found by its magic in the file's read-only memory.
#ifndef LINUX_PLUGIN_LOADING_PLUGIN_HEADER_SCAN_H
#define LINUX_PLUGIN_LOADING_PLUGIN_HEADER_SCAN_H

#include <cstdint>

#include "platform/host.h"

namespace host {

struct HeaderScan {
  bool magic_found = false;            // some 4-byte aligned "KESTOVAR" in read-only memory
  ULONG version = 0;                   // the version beside the first magic found
  FindEntryFunction lookup = nullptr;  // set when a version 1 header was found
  // A version 1 header was found, but its lookup function lies outside the
  // object's code (lookup is then null): calling it would end the process.
  bool lookup_outside_code = false;
};

// Keeps `result`'s lookup only when it lies in [code_begin, code_end).
void KeepLookupInCode(uintptr_t code_begin, uintptr_t code_end, HeaderScan* result);

// Scans the object that dlopen() returned as `handle`: its PT_LOAD segments
// without write permission and its PT_GNU_RELRO range (read-only once
// relocated, which is where a header holding a pointer lives), each only
// where it lies in a load segment. The first header with version
// PLUGIN_HEADER_VERSION wins; its lookup function must lie in the object's
// executable segments.
HeaderScan ScanForPluginHeader(void* handle);

// Scans the bytes [begin, end) of memory, as above; adds to `result`.
void ScanMemoryForPluginHeader(uintptr_t begin, uintptr_t end, HeaderScan* result);

}  // namespace host

#endif
