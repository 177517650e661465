// A plugin file in the target's own form, a relocatable 32-bit big-endian
// PowerPC object, loaded as the target loads it: laid out and relocated in
// fresh memory by this host, not by the system's dynamic loader. Only a host
// that runs on 32-bit PowerPC can call into it; elsewhere such a file is
// checked and then refused.
#ifndef LINUX_PLUGIN_LOADING_OBJECT_PLUGIN_H
#define LINUX_PLUGIN_LOADING_OBJECT_PLUGIN_H

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "linux/plugin_loading/plugin_header_scan.h"
#include "linux/plugin_loading/relocatable_object.h"
#include "platform/exec.h"

namespace host {

// True when this host can run code of the target's processor.
bool RunsTargetCode();

class ObjectPlugin {
 public:
  ObjectPlugin() = default;
  ObjectPlugin(const ObjectPlugin&) = delete;
  ObjectPlugin& operator=(const ObjectPlugin&) = delete;
  ~ObjectPlugin();

  // Reads the object at `path`, relocates it into memory of its own and
  // gives its code, read-only data and writable data their protections.
  // False with `reason` (one line, without the file's name) for a file that
  // is not such an object or cannot be loaded; nothing then stays mapped.
  bool Load(const std::string& path, std::string* reason);

  // The plugin header, searched for in the loaded read-only data.
  HeaderScan FindHeader() const;

  // The file's identity, so that the same file is loaded once.
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }

 private:
  void* memory_ = nullptr;
  size_t size_ = 0;
  ImagePart read_only_;
  ImagePart code_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Maps the page at address 0 (once per process) and stores `exec` in the
// word at address 4, where the target's plugin objects read the exec base.
// False with `reason` when the page cannot be mapped.
bool StoreExecBaseAtAddress4(ExecBase* exec, std::string* reason);

}  // namespace host

#endif
