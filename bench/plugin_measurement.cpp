#include "bench/plugin_measurement.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "bench/lua_picture.h"
#include "bench/peak_memory.h"
#include "bench/stopwatch.h"
#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "linux/exec/standard_libraries.h"
#include "linux/host/plugin_bindings.h"
#include "linux/host/plugin_loader.h"

namespace bench {
namespace {

struct Publication {
  const host::PublishedPlugin* plugins;
  size_t count;
};

// Under lua_pcall, as the host's session prepares its state: the standard
// libraries and the plugins published. Holds no C++ objects, since Lua
// errors unwind through it.
int Prepare(lua_State* lua) {
  const Publication* publication = static_cast<const Publication*>(lua_touserdata(lua, 1));
  luaL_openlibs(lua);
  for (size_t i = 0; i < publication->count; ++i) {
    host::PublishPlugin(lua, &publication->plugins[i]);
  }
  return 0;
}

}  // namespace

bool MeasurePluginPrint(const std::string& plugin_file, PictureKind kind, int width, int height,
                        std::map<std::string, double>* values, std::string* failure) {
  exec_layer::AddStandardLibraries();
  devices::AddStandardDevices();
  exec_layer::Publish();

  host::PluginSet plugins;
  if (!plugins.Load(plugin_file, failure)) return false;
  std::vector<host::PublishedPlugin> published;
  for (const auto& plugin : plugins.Plugins()) {
    published.push_back(
        {plugin->file.c_str(), plugin->base_table, plugin->commands, plugin->constants});
  }

  // Closed before the plugins shut down.
  LuaState state;
  lua_State* lua = state.get();
  if (lua == nullptr) {
    *failure = "cannot create a Lua state";
    return false;
  }
  Publication publication = {published.data(), published.size()};
  lua_pushcfunction(lua, &Prepare);
  lua_pushlightuserdata(lua, &publication);
  if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
    *failure = LuaErrorText(lua);
    return false;
  }
  if (!SetPictureGlobal(lua, kind, width, height, failure)) return false;

  lua_getglobal(lua, "printer");
  lua_getfield(lua, -1, "Print");
  lua_getglobal(lua, "pixels");
  lua_pushinteger(lua, width);
  lua_pushinteger(lua, height);
  lua_pushstring(lua, "discard.device");
  lua_pushinteger(lua, 0);
  const bool peak_reset = ResetPeakMemory();
  const double faults_before = PageFaults();
  const double cpu_before = CpuSeconds();
  const double start = NowSeconds();
  const int status = lua_pcall(lua, 5, 2, 0);
  const double seconds = NowSeconds() - start;
  const double cpu_seconds = CpuSeconds() - cpu_before;
  const double page_faults = PageFaults() - faults_before;
  const uint64_t peak = PeakMemoryBytes();
  if (status != LUA_OK) {
    *failure = "printer.Print raised: " + LuaErrorText(lua);
    return false;
  }
  if (lua_tointeger(lua, -2) != 1) {
    const char* reason = lua_tostring(lua, -1);
    *failure = std::string("printer.Print gave 0: ") + (reason != nullptr ? reason : "");
    return false;
  }
  const devices::DiscardDevice::Received received = devices::StandardDiscardDevice().Counts();
  if (received.documents != 1) {
    *failure = "discard.device received " + std::to_string(received.documents) + " documents";
    return false;
  }
  (*values)["seconds"] = seconds;
  (*values)["cpu_seconds"] = cpu_seconds;
  (*values)["page_faults"] = page_faults;
  (*values)["peak_bytes"] = double(peak);
  (*values)["peak_reset"] = peak_reset ? 1.0 : 0.0;
  (*values)["output_bytes"] = double(received.bytes);
  return true;
}

}  // namespace bench
