/*
 * Loads a plugin file, publishes it to a Lua state and times calls of printer.Print on the string
 * in the global `pixels`. Open builds the state, Prepare adds the picture, and UsePixelsGlobal
 * records the string's address and size, without which PrintOnce refuses to run. PrintOnce can
 * then be repeated, since it restores the Lua stack and compares the discard device's counts from
 * before and after its own call.
 */
#include "bench/plugin_measurement.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "bench/peak_memory.h"
#include "bench/stopwatch.h"
#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "linux/libraries/standard_libraries.h"
#include "linux/picture/picture_module.h"

namespace bench {
namespace {

struct Publication {
  const host::PublishedPlugin* plugins;
  size_t count;
};

// Under lua_pcall, as the host's session prepares its state: the standard
// libraries and the plugins published. Holds no C++ objects, since Lua
// errors unwind through it.
int PublishAll(lua_State* lua) {
  const Publication* publication = static_cast<const Publication*>(lua_touserdata(lua, 1));
  luaL_openlibs(lua);
  host::OpenPictureModule(lua);
  for (size_t i = 0; i < publication->count; ++i) {
    host::PublishPlugin(lua, &publication->plugins[i]);
  }
  return 0;
}

// The flag belongs to the process, so a second PluginPrinter finds the exec layer already filled
// and adds nothing twice.
void AddTheStandardParts() {
  static bool added = false;
  if (added) return;
  added = true;
  exec_layer::AddStandardLibraries();
  devices::AddStandardDevices();
  exec_layer::PublishAbsExecBase();
}

}  // namespace

PluginPrinter::~PluginPrinter() {
  state_.reset();
}

bool PluginPrinter::Open(const std::string& plugin_file, std::string* failure) {
  AddTheStandardParts();
  if (!plugins_.Load(plugin_file, failure)) return false;
  // published_ is filled before its address is taken below: PublishPlugin gets pointers to the
  // elements, and a later push_back could move them.
  for (const auto& plugin : plugins_.Plugins()) {
    published_.push_back(
        {plugin->file.c_str(), plugin->base_table, plugin->commands, plugin->constants});
  }
  state_ = std::make_unique<LuaState>();
  lua_State* lua = state_->get();
  // luaL_newstate gives null when memory runs out, and LuaState passes that on through get().
  if (lua == nullptr) {
    *failure = "cannot create a Lua state";
    return false;
  }
  Publication publication = {published_.data(), published_.size()};
  lua_pushcfunction(lua, &PublishAll);
  lua_pushlightuserdata(lua, &publication);
  if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
    *failure = LuaErrorText(lua);
    return false;
  }
  return true;
}

bool PluginPrinter::Prepare(const std::string& plugin_file, PictureKind kind, int width, int height,
                            std::string* failure) {
  if (!Open(plugin_file, failure)) return false;
  if (!SetPictureGlobal(state_->get(), kind, width, height, failure)) return false;
  if (!UsePixelsGlobal(width, height)) {
    *failure = "the picture is not in the global pixels";
    return false;
  }
  return true;
}

bool PluginPrinter::UsePixelsGlobal(int width, int height) {
  lua_State* lua = Lua();
  if (lua == nullptr) return false;
  // The global keeps the string, and so these bytes, alive.
  lua_getglobal(lua, "pixels");
  size_t length = 0;
  // The type is tested first because lua_tolstring turns a number into a new string on the stack
  // only. The global would not hold that string, so its bytes could be collected after the pop.
  const char* bytes = lua_type(lua, -1) == LUA_TSTRING ? lua_tolstring(lua, -1, &length) : nullptr;
  lua_pop(lua, 1);
  // A longer string is accepted: 100 x 50 needs at least 20000 bytes. On failure the picture
  // recorded earlier stays in use.
  if (bytes == nullptr || length < size_t(width) * size_t(height) * 4u) return false;
  picture_ = reinterpret_cast<const unsigned char*>(bytes);
  width_ = width;
  height_ = height;
  return true;
}

bool PluginPrinter::PrintOnce(std::map<std::string, double>* values, std::string* failure) {
  if (picture_ == nullptr) {
    *failure = "the printer was not prepared";
    return false;
  }
  lua_State* lua = state_->get();
  const int top = lua_gettop(lua);
  lua_getglobal(lua, "printer");
  // The `printer` table stays on the stack beneath the function; lua_pcall does not remove it, but
  // the lua_settop below does.
  lua_getfield(lua, -1, "Print");
  lua_getglobal(lua, "pixels");
  lua_pushinteger(lua, width_);
  lua_pushinteger(lua, height_);
  lua_pushstring(lua, "discard.device");
  lua_pushinteger(lua, 0);
  // The wall clock is read last before the call and first after it, so the cost of the other
  // readings stays out of `seconds`.
  const devices::DiscardDevice::Received before = devices::StandardDiscardDevice().Counts();
  const bool peak_reset = ResetPeakMemory();
  const double faults_before = PageFaults();
  const double cpu_before = CpuSeconds();
  const double start = NowSeconds();
  const int status = lua_pcall(lua, 5, 2, 0);
  const double seconds = NowSeconds() - start;
  const double cpu_seconds = CpuSeconds() - cpu_before;
  const double page_faults = PageFaults() - faults_before;
  const uint64_t peak = PeakMemoryBytes();
  bool ok = false;
  if (status != LUA_OK) {
    *failure = "printer.Print raised: " + LuaErrorText(lua);
  } else if (lua_tointeger(lua, -2) != 1) {
    const char* reason = lua_tostring(lua, -1);
    *failure = std::string("printer.Print gave 0: ") + (reason != nullptr ? reason : "");
  } else {
    ok = true;
  }
  // Comes after the error texts are copied into `failure`, since Lua may collect strings once they
  // are off the stack.
  lua_settop(lua, top);
  if (!ok) return false;
  const devices::DiscardDevice::Received after = devices::StandardDiscardDevice().Counts();
  // A result of 1 from Print is not enough: if the device had 3 documents before, it must have
  // exactly 4 now.
  if (after.documents != before.documents + 1) {
    *failure = "discard.device received " + std::to_string(after.documents - before.documents) +
               " documents";
    return false;
  }
  (*values)["seconds"] = seconds;
  (*values)["cpu_seconds"] = cpu_seconds;
  (*values)["page_faults"] = page_faults;
  (*values)["peak_bytes"] = double(peak);
  (*values)["peak_reset"] = peak_reset ? 1.0 : 0.0;
  (*values)["output_bytes"] = double(after.bytes - before.bytes);
  return true;
}

bool MeasurePluginPrint(const std::string& plugin_file, PictureKind kind, int width, int height,
                        std::map<std::string, double>* values, std::string* failure) {
  PluginPrinter printer;
  return printer.Prepare(plugin_file, kind, width, height, failure) &&
         printer.PrintOnce(values, failure);
}

}  // namespace bench
