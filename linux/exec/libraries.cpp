#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "linux/exec/exec_internal.h"
#include "linux/exec/exec_layer.h"

namespace exec_layer {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Library*>& Libraries() {
  static std::map<std::string, Library*> libraries;
  return libraries;
}

}  // namespace

void AddLibrary(Library* base) {
  std::lock_guard<std::mutex> hold(Lock());
  Libraries()[base->lib_Node.ln_Name] = base;
}

void RemoveLibrary(const char* name) {
  std::lock_guard<std::mutex> hold(Lock());
  Libraries().erase(name);
}

namespace internal {

Library* OpenLibrary(CONST_STRPTR name, ULONG version) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(Lock());
  auto found = Libraries().find(name);
  if (found == Libraries().end() || found->second->lib_Version < version) return nullptr;
  Library* base = found->second;
  ++base->lib_OpenCnt;
  ++Count().open_libraries;
  return base;
}

void CloseLibrary(Library* library) {
  if (library == nullptr) return;
  std::lock_guard<std::mutex> hold(Lock());
  if (library->lib_OpenCnt > 0) --library->lib_OpenCnt;
  --Count().open_libraries;
}

}  // namespace internal
}  // namespace exec_layer
