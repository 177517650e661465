/*
 * Finds libraries by name and counts their openings. Checking the version, raising the count and
 * lowering it all happen under the registry's lock, because lib_OpenCnt has no protection of its
 * own here.
 */
#include "linux/exec/exec_internal.h"
#include "linux/exec/exec_layer.h"
#include "linux/exec/name_registry.h"

namespace exec_layer {
namespace {

NameRegistry<Library>& Libraries() {
  static NameRegistry<Library> libraries;
  return libraries;
}

}  // namespace

void AddLibrary(Library* base) {
  Libraries().Add(base->lib_Node.ln_Name, base);
}

void RemoveLibrary(const char* name) {
  Libraries().Remove(name);
}

namespace internal {

Library* OpenLibrary(CONST_STRPTR name, ULONG version) {
  if (name == nullptr) return nullptr;
  return Libraries().With(name, [version](Library* base) -> Library* {
    // With passes null for an unknown name, so a missing library and one that is too old fail
    // alike.
    if (base == nullptr || base->lib_Version < version) return nullptr;
    ++base->lib_OpenCnt;
    ++Count().open_libraries;
    return base;
  });
}

void CloseLibrary(Library* library) {
  if (library == nullptr) return;
  Libraries().Locked([library] {
    if (library->lib_OpenCnt > 0) --library->lib_OpenCnt;
    --Count().open_libraries;
  });
}

}  // namespace internal
}  // namespace exec_layer
