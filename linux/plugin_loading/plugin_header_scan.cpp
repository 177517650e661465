#include "linux/plugin_loading/plugin_header_scan.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace host {
namespace {

struct ScanRequest {
  const link_map* object;
  HeaderScan result;
};

// The scan reads every byte of the range, also the padding that
// AddressSanitizer poisons between the plugin's globals; those reads are
// not the host's objects' bytes, so they are read uninstrumented and
// through volatile, which keeps the compiler from making library calls
// (which the sanitizer would check) out of the loops.
__attribute__((no_sanitize("address"))) void ScanRange(uintptr_t begin, uintptr_t end,
                                                       HeaderScan* result) {
  const uintptr_t first = (begin + 3) & ~uintptr_t{3};
  if (end < sizeof(PluginHeader) || first > end - sizeof(PluginHeader)) return;
  for (uintptr_t at = first; at <= end - sizeof(PluginHeader); at += 4) {
    const volatile unsigned char* bytes = reinterpret_cast<const volatile unsigned char*>(at);
    bool magic = true;
    for (int i = 0; i < PLUGIN_MAGIC_LENGTH && magic; ++i) {
      magic = bytes[i] == static_cast<unsigned char>(PLUGIN_MAGIC[i]);
    }
    if (!magic) continue;
    unsigned char copy[sizeof(PluginHeader)];
    for (size_t i = 0; i < sizeof copy; ++i) copy[i] = bytes[i];
    PluginHeader header;
    std::memcpy(&header, copy, sizeof header);
    if (!result->magic_found) {
      result->magic_found = true;
      result->version = header.HeaderVersion;
    }
    if (header.HeaderVersion == PLUGIN_HEADER_VERSION) {
      result->version = header.HeaderVersion;
      result->lookup = header.Lookup;
      return;
    }
  }
}

// Whether [begin, begin + length) of the object lies in one of its load
// segments: only those are memory, whatever the other headers say.
bool InLoadSegment(const dl_phdr_info* info, ElfW(Addr) begin, ElfW(Xword) length) {
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& load = info->dlpi_phdr[i];
    if (load.p_type == PT_LOAD && begin >= load.p_vaddr && begin - load.p_vaddr <= load.p_memsz &&
        length <= load.p_memsz - (begin - load.p_vaddr)) {
      return true;
    }
  }
  return false;
}

int ScanObject(dl_phdr_info* info, size_t, void* data) {
  ScanRequest* request = static_cast<ScanRequest*>(data);
  const link_map* object = request->object;
  if (info->dlpi_addr != object->l_addr) return 0;
  const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (std::strcmp(name, object->l_name != nullptr ? object->l_name : "") != 0) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && request->result.lookup == nullptr; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const bool read_only_load =
        segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0 && (segment.p_flags & PF_R) != 0;
    if (!read_only_load && segment.p_type != PT_GNU_RELRO) continue;
    if (!InLoadSegment(info, segment.p_vaddr, segment.p_memsz)) continue;
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    ScanRange(begin, begin + segment.p_memsz, &request->result);
  }
#if !defined(__powerpc64__) || _CALL_ELF == 2  // else a function pointer names a descriptor
  if (request->result.lookup != nullptr) {
    const uintptr_t lookup = reinterpret_cast<uintptr_t>(request->result.lookup);
    HeaderScan& result = request->result;
    bool in_code = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && !in_code; ++i) {
      const ElfW(Phdr)& load = info->dlpi_phdr[i];
      if (load.p_type != PT_LOAD || (load.p_flags & PF_X) == 0) continue;
      const uintptr_t begin = info->dlpi_addr + load.p_vaddr;
      in_code = lookup >= begin && lookup - begin < load.p_memsz;
    }
    if (!in_code) {
      result.lookup = nullptr;
      result.lookup_outside_code = true;
    }
  }
#endif
  return 1;  // the object was found: stop iterating
}

}  // namespace

void KeepLookupInCode(uintptr_t code_begin, uintptr_t code_end, HeaderScan* result) {
  const uintptr_t lookup = reinterpret_cast<uintptr_t>(result->lookup);
  if (result->lookup != nullptr && (lookup < code_begin || lookup >= code_end)) {
    result->lookup = nullptr;
    result->lookup_outside_code = true;
  }
}

void ScanMemoryForPluginHeader(uintptr_t begin, uintptr_t end, HeaderScan* result) {
  ScanRange(begin, end, result);
}

HeaderScan ScanForPluginHeader(void* handle) {
  ScanRequest request{nullptr, {}};
  link_map* object = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &object) != 0 || object == nullptr) return request.result;
  request.object = object;
  dl_iterate_phdr(&ScanObject, &request);
  return request.result;
}

}  // namespace host
