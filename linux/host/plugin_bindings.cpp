#include "linux/host/plugin_bindings.h"

#include <lauxlib.h>

#include "linux/devices/job_name.h"
#include "linux/exec/exec_layer.h"
#include "linux/host/error_texts.h"
#include "linux/host/job_module.h"
#include "linux/host/script_numbers.h"
#include "linux/host/script_state.h"
#include "linux/terminal/status_line.h"

namespace host {
namespace {

// Raised only after the handler has returned, so no Lua error ever unwinds
// through the plugin.
int RaiseArgumentError(lua_State* lua, const ScriptState& state) {
  const int index = state.bad_argument;
  if (state.problem != nullptr) return luaL_argerror(lua, index, state.problem);
  if (index >= 1 && index <= state.argument_count) {
    return luaL_typeerror(lua, index, state.expected_type);
  }
  return luaL_argerror(lua, index,
                       lua_pushfstring(lua, "%s expected, got no value", state.expected_type));
}

// The handler, with the jobs it makes named as the script chose
// (`job_name`, null for the default) and, on a terminal, a status line
// `shown` once it has run a while. The C++ objects of a command call live
// in this frame alone: no Lua error passes through it.
LONG RunHandler(CommandHandler handler, ScriptState* state, const char* shown,
                const char* job_name) noexcept {
  const devices::JobNameScope named(job_name != nullptr ? job_name : "");
  const terminal::StatusWork status(shown != nullptr ? shown : "");
  // A bad argument arms this scope (script_services), so that the rest of
  // the call opens no device and says nothing before Lua's error.
  exec_layer::DeviceOpenRefusal refusal;
  state->open_refusal = &refusal;
  const LONG code = handler(state);
  state->open_refusal = nullptr;
  return code;
}

// Every command's Lua function: upvalue 1 holds the plugin's handler,
// upvalue 2 what its status line says. The results are what the handler
// pushed and, when it returned a registered error code, that code's text
// after them. Any other value but 1 adds nothing: the script gets just the
// pushed values.
int CallCommand(lua_State* lua) {
  const CommandHandler handler =
      *static_cast<const CommandHandler*>(lua_touserdata(lua, lua_upvalueindex(1)));
  const char* shown = lua_tostring(lua, lua_upvalueindex(2));
  const char* job_name = ScriptJobName(lua);
  ScriptState state = {lua, lua_gettop(lua), 0, false, false, 0, nullptr, nullptr, nullptr};
  const LONG code = RunHandler(handler, &state, shown, job_name);
  if (state.argument_failed) return RaiseArgumentError(lua, state);
  if (state.results_lost) return luaL_error(lua, "command pushed more results than Lua can hold");
  if (code != 1) {
    if (const char* text = ErrorTextFor(code)) {
      lua_pushstring(lua, text);
      return state.pushed + 1;
    }
  }
  return state.pushed;
}

void PushCommand(lua_State* lua, const PublishedPlugin* plugin, const CommandEntry* entry) {
  CommandHandler* kept =
      static_cast<CommandHandler*>(lua_newuserdatauv(lua, sizeof entry->Handler, 0));
  *kept = entry->Handler;
  lua_pushfstring(lua, "%s.%s: running", plugin->base_table, entry->Name);
  lua_pushcclosure(lua, &CallCommand, 2);
}

// luaL_requiref gives its function only the module's name: the plugin being
// published waits in the registry under this key while it runs.
constexpr char kPluginBeingPublished[] = "kestovar.plugin being published";

int NewCommandTable(lua_State* lua) {
  lua_getfield(lua, LUA_REGISTRYINDEX, kPluginBeingPublished);
  const PublishedPlugin* plugin = static_cast<const PublishedPlugin*>(lua_touserdata(lua, -1));
  lua_pop(lua, 1);
  lua_newtable(lua);
  if (const CommandEntry* entry = plugin->commands) {
    for (int record = 1; entry->Name != nullptr || entry->Handler != nullptr; ++entry, ++record) {
      if (entry->Name == nullptr || entry->Handler == nullptr) {
        luaL_error(lua, "%s: command record %d lacks its %s", plugin->file, record,
                   entry->Name == nullptr ? "name" : "handler");
      }
      PushCommand(lua, plugin, entry);
      lua_setfield(lua, -2, entry->Name);
    }
  }
  return 1;
}

}  // namespace

void PublishPlugin(lua_State* lua, const PublishedPlugin* plugin) {
  if (lua_getglobal(lua, plugin->base_table) != LUA_TNIL) {
    luaL_error(lua, "%s: base table '%s' is already taken", plugin->file, plugin->base_table);
  }
  lua_pop(lua, 1);
  lua_pushlightuserdata(lua, const_cast<PublishedPlugin*>(plugin));
  lua_setfield(lua, LUA_REGISTRYINDEX, kPluginBeingPublished);
  luaL_requiref(lua, plugin->base_table, &NewCommandTable, 1);
  lua_pop(lua, 1);
  lua_pushnil(lua);
  lua_setfield(lua, LUA_REGISTRYINDEX, kPluginBeingPublished);

  if (const ConstantEntry* constant = plugin->constants) {
    for (; constant->Name != nullptr; ++constant) {
      PushPluginNumber(lua, constant->Value);
      lua_setglobal(lua, constant->Name);
    }
  }
}

}  // namespace host
