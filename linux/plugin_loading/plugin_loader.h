// Loading plugin files and shutting them down again.
#ifndef LINUX_PLUGIN_LOADING_PLUGIN_LOADER_H
#define LINUX_PLUGIN_LOADING_PLUGIN_LOADER_H

#include <memory>
#include <string>
#include <vector>

#include "linux/plugin_loading/object_plugin.h"
#include "linux/plugin_loading/plugin_header_scan.h"
#include "platform/host.h"

namespace host {

// Every byte of a PluginInfo before InitPlugin writes it, so that a field
// the plugin left alone is recognisable.
constexpr unsigned char kUnwrittenInfoByte = 0xA5;

// True when `pointer` is a text pointer InitPlugin did not write.
bool IsUnwrittenInfoText(CONST_STRPTR pointer);

struct LoadedPlugin {
  std::string file;
  void* handle = nullptr;                // a shared object from dlopen, or
  std::unique_ptr<ObjectPlugin> object;  // the target's relocatable object
  PluginInfo info;                       // host-owned: filled by InitPlugin
  ClosePluginFunction close_plugin = nullptr;
  FreeLibraryFunction free_library = nullptr;
  CONST_STRPTR base_table = nullptr;
  const CommandEntry* commands = nullptr;    // may be null: none
  const ConstantEntry* constants = nullptr;  // may be null: none
  LONG init_library_result = 0;              // kept, not acted on: the host has no use for it
};

// The loaded plugins. They are shut down in reverse order of loading by
// ShutDown() or, at the latest, by the destructor.
class PluginSet {
 public:
  // `services` is the host's service table that every plugin's InitPlugin
  // gets; it must outlive the set.
  explicit PluginSet(const HostServices* services) : services_(services) {}
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;
  ~PluginSet() { ShutDown(); }

  // Loads and starts `file`: dlopen (or, for a relocatable object, this
  // host's own loader), header, entry points, InitPlugin, InitLibrary. On
  // failure returns false with `error` set to "FILE: reason" and leaves
  // nothing of the file loaded. A file that is already loaded (the same
  // object) is skipped.
  bool Load(const std::string& file, std::string* error);

  const std::vector<std::unique_ptr<LoadedPlugin>>& Plugins() const { return plugins_; }

  // FreeLibrary, then ClosePlugin, then dlclose, for each plugin. Safe to
  // call more than once.
  void ShutDown() noexcept;

 private:
  bool LoadObject(const std::string& file, const std::string& path, std::string* error);
  bool Start(std::unique_ptr<LoadedPlugin> plugin, const HeaderScan& header, std::string* error);

  const HostServices* services_;
  std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
};

}  // namespace host

#endif
