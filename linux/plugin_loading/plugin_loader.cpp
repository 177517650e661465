/*
 * Brings a plugin file to life and takes it down again. PluginSet::Load sorts files by their first
 * bytes: a relocatable object goes through LoadObject, anything else through dlopen, and both
 * paths meet in Start, which takes ownership of the record, resolves the entry points through the
 * header's lookup function and runs the plugin's start-up calls. A record enters plugins_ only
 * after all of that has succeeded, so ShutDown can stop each entry without further checks.
 */
#include "linux/plugin_loading/plugin_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/exec/exec_layer.h"
#include "linux/plugin_loading/object_plugin.h"
#include "linux/plugin_loading/plugin_header_scan.h"
#include "linux/plugin_loading/relocatable_object.h"
#include "linux/plugin_loading/shared_object_check.h"

namespace host {
namespace {

// dlopen searches the library path for a name without a slash; a plugin
// file named on the command line is always a path.
std::string AsPath(const std::string& file) {
  return file.find('/') == std::string::npos ? "./" + file : file;
}

// dlerror's text usually starts with the file's name, which the caller
// already puts in front.
std::string LoaderReason(const std::string& path) {
  // dlerror clears its message when called, so this must run once, straight after the failed
  // dlopen. For path "./a.ksp", the text "./a.ksp: invalid ELF header" comes back as "invalid ELF
  // header".
  const char* text = dlerror();
  std::string reason = text != nullptr ? text : "unknown error";
  const std::string prefix = path + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  return reason;
}

template <typename F>
F Entry(FindEntryFunction lookup, const char* name) {
  return reinterpret_cast<F>(lookup(name));
}

// Filled in order by LookUpEntryPoints, which stops at the first gap; the fields may be used only
// when it returned null.
struct EntryPoints {
  InitPluginFunction init_plugin;
  ClosePluginFunction close_plugin;
  GetBaseTableFunction get_base_table;
  GetCommandsFunction get_commands;
  GetConstantsFunction get_constants;
  InitLibraryFunction init_library;
  FreeLibraryFunction free_library;
};

// The name of the first entry point the plugin lacks, or null.
const char* LookUpEntryPoints(FindEntryFunction lookup, EntryPoints* entries) {
  entries->init_plugin = Entry<InitPluginFunction>(lookup, PLUGIN_ENTRY_INIT_PLUGIN);
  if (entries->init_plugin == nullptr) return PLUGIN_ENTRY_INIT_PLUGIN;
  entries->close_plugin = Entry<ClosePluginFunction>(lookup, PLUGIN_ENTRY_CLOSE_PLUGIN);
  if (entries->close_plugin == nullptr) return PLUGIN_ENTRY_CLOSE_PLUGIN;
  entries->get_base_table = Entry<GetBaseTableFunction>(lookup, PLUGIN_ENTRY_GET_BASE_TABLE);
  if (entries->get_base_table == nullptr) return PLUGIN_ENTRY_GET_BASE_TABLE;
  entries->get_commands = Entry<GetCommandsFunction>(lookup, PLUGIN_ENTRY_GET_COMMANDS);
  if (entries->get_commands == nullptr) return PLUGIN_ENTRY_GET_COMMANDS;
  entries->get_constants = Entry<GetConstantsFunction>(lookup, PLUGIN_ENTRY_GET_CONSTANTS);
  if (entries->get_constants == nullptr) return PLUGIN_ENTRY_GET_CONSTANTS;
  entries->init_library = Entry<InitLibraryFunction>(lookup, PLUGIN_ENTRY_INIT_LIBRARY);
  if (entries->init_library == nullptr) return PLUGIN_ENTRY_INIT_LIBRARY;
  entries->free_library = Entry<FreeLibraryFunction>(lookup, PLUGIN_ENTRY_FREE_LIBRARY);
  if (entries->free_library == nullptr) return PLUGIN_ENTRY_FREE_LIBRARY;
  return nullptr;
}

// Calls in the reverse of the start-up order, the library part first. Both pointers must be set,
// which Start does once InitPlugin has succeeded.
void StopPlugin(LoadedPlugin* plugin) noexcept {
  plugin->free_library();
  plugin->close_plugin();
}

// Unloads what Load loaded of the file.
void Unload(LoadedPlugin* plugin) noexcept {
  // A record holds one of the two forms; clearing both makes a second call do nothing. No pointer
  // into the plugin may be used after this.
  if (plugin->handle != nullptr) dlclose(plugin->handle);
  plugin->handle = nullptr;
  plugin->object.reset();
}

// The file's form by its first bytes: the target's relocatable object, or
// anything else, which dlopen judges.
bool IsRelocatableObjectFile(const std::string& path) {
  // Eighteen bytes reach just past e_type: 16 of identification and 2 of type. A shorter file, or
  // one that cannot be read, counts as the other form.
  unsigned char start[18];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, start, sizeof start);
  close(fd);
  return got > 0 && LooksLikeRelocatableObject(start, static_cast<size_t>(got));
}

}  // namespace

bool IsUnwrittenInfoText(CONST_STRPTR pointer) {
  unsigned char unwritten[sizeof pointer];
  std::memset(unwritten, kUnwrittenInfoByte, sizeof unwritten);
  return std::memcmp(&pointer, unwritten, sizeof pointer) == 0;
}

bool PluginSet::Load(const std::string& file, std::string* error) {
  const std::string path = AsPath(file);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = file + ": " + std::strerror(errno);
    return false;
  }
  // Tested before any open, because opening a FIFO for reading would block until a writer came.
  if (!S_ISREG(status.st_mode)) {
    *error = file + ": not a regular file";
    return false;
  }
  if (IsRelocatableObjectFile(path)) return LoadObject(file, path, error);
  // An empty text means no objection. The check has to come before dlopen, which already runs the
  // object's constructors.
  const std::string unsafe = CheckSharedObject(path);
  if (!unsafe.empty()) {
    *error = file + ": cannot load: " + unsafe;
    return false;
  }
  // RTLD_NOW makes a missing symbol fail here, with a message, rather than at its first call;
  // RTLD_LOCAL keeps one plugin's symbols from satisfying another's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = file + ": cannot load: " + LoaderReason(path);
    return false;
  }
  for (const auto& plugin : plugins_) {
    // dlopen gives the same handle for an object that is already loaded and counts one more
    // reference, which dlclose gives back.
    if (plugin->handle == handle) {
      dlclose(handle);
      return true;
    }
  }

  auto plugin = std::make_unique<LoadedPlugin>();
  plugin->file = file;
  plugin->handle = handle;
  return Start(std::move(plugin), ScanForPluginHeader(handle), error);
}

bool PluginSet::LoadObject(const std::string& file, const std::string& path, std::string* error) {
  auto plugin = std::make_unique<LoadedPlugin>();
  plugin->file = file;
  plugin->object = std::make_unique<ObjectPlugin>();
  std::string reason;
  if (!plugin->object->Load(path, &reason)) {
    *error = file + ": cannot load: " + reason;
    return false;
  }
  for (const auto& loaded : plugins_) {
    // The identity is known only after Load, so a repeated file is loaded a second time and that
    // copy dropped on return, before any of its code runs.
    if (loaded->object != nullptr && loaded->object->Device() == plugin->object->Device() &&
        loaded->object->Inode() == plugin->object->Inode()) {
      return true;
    }
  }
  // The object reads the exec base from address 4 when it starts.
  if (!StoreExecBaseAtAddress4(exec_layer::ProcessExecBase(), &reason)) {
    *error = file + ": cannot load: " + reason;
    return false;
  }
  // Taken before the call below, since the order of argument evaluation is open and plugin might
  // already be moved from.
  const HeaderScan header = plugin->object->FindHeader();
  return Start(std::move(plugin), header, error);
}

bool PluginSet::Start(std::unique_ptr<LoadedPlugin> plugin, const HeaderScan& header,
                      std::string* error) {
  auto fail = [&](const std::string& reason) {
    Unload(plugin.get());
    *error = plugin->file + ": " + reason;
    return false;
  };
  if (!header.magic_found) return fail("no plugin header found");
  if (header.lookup == nullptr && header.version != PLUGIN_HEADER_VERSION) {
    return fail("plugin header version " + std::to_string(header.version) +
                " is not supported (this host reads version " +
                std::to_string(PLUGIN_HEADER_VERSION) + ")");
  }
  if (header.lookup_outside_code) {
    return fail("plugin header's lookup function lies outside the plugin's code");
  }
  if (header.lookup == nullptr) return fail("plugin header has no lookup function");
  EntryPoints entries;
  if (const char* missing = LookUpEntryPoints(header.lookup, &entries)) {
    return fail(std::string("entry point ") + missing + " not found");
  }

  std::memset(&plugin->info, kUnwrittenInfoByte, sizeof plugin->info);
  plugins_.reserve(plugins_.size() + 1);  // so that keeping it below cannot fail
  // On 0 the plugin is only unloaded: neither FreeLibrary nor ClosePlugin is called.
  if (entries.init_plugin(&plugin->info, services_) == 0) return fail("InitPlugin returned 0");
  plugin->close_plugin = entries.close_plugin;
  plugin->free_library = entries.free_library;
  plugin->init_library_result = entries.init_library();
  plugin->base_table = entries.get_base_table();
  plugin->commands = entries.get_commands();
  plugin->constants = entries.get_constants();
  // By now the plugin has started, so it must be stopped before fail unloads its code.
  if (plugin->base_table == nullptr || plugin->base_table[0] == '\0') {
    StopPlugin(plugin.get());
    return fail("GetBaseTable gave no name");
  }
  plugins_.push_back(std::move(plugin));
  return true;
}

void PluginSet::ShutDown() noexcept {
  while (!plugins_.empty()) {
    LoadedPlugin* plugin = plugins_.back().get();
    StopPlugin(plugin);
    Unload(plugin);
    plugins_.pop_back();
  }
}

}  // namespace host
