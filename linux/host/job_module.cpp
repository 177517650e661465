#include "linux/host/job_module.h"

#include <lauxlib.h>

// Called by Lua and may raise Lua errors: nothing here holds an object with
// a destructor.
namespace host {
namespace {

// The name in force lives in the registry under this address, so that
// reading it needs no memory and so cannot raise.
const char kJobNameKey = 0;

// Upvalue 1: the default name.
int Name(lua_State* lua) {
  if (!lua_isnone(lua, 1)) {
    if (lua_isnil(lua, 1)) {
      lua_pushvalue(lua, lua_upvalueindex(1));
    } else {
      // A number becomes its text in place, as the name the peer gets.
      size_t length = 0;
      luaL_checklstring(lua, 1, &length);
      luaL_argcheck(lua, length > 0, 1, "the name is empty");
      lua_pushvalue(lua, 1);
    }
    lua_rawsetp(lua, LUA_REGISTRYINDEX, &kJobNameKey);
  }
  lua_rawgetp(lua, LUA_REGISTRYINDEX, &kJobNameKey);
  return 1;
}

// The module's table; the default name is the one OpenJobModule keeps in
// the registry.
int NewJobTable(lua_State* lua) {
  lua_createtable(lua, 0, 1);
  lua_rawgetp(lua, LUA_REGISTRYINDEX, &kJobNameKey);
  lua_pushcclosure(lua, &Name, 1);
  lua_setfield(lua, -2, "Name");
  return 1;
}

}  // namespace

void OpenJobModule(lua_State* lua, const char* default_name) {
  lua_pushstring(lua, default_name);
  lua_rawsetp(lua, LUA_REGISTRYINDEX, &kJobNameKey);
  luaL_requiref(lua, "job", &NewJobTable, 1);
  lua_pop(lua, 1);
}

const char* ScriptJobName(lua_State* lua) {
  if (!lua_checkstack(lua, 1)) return nullptr;
  lua_rawgetp(lua, LUA_REGISTRYINDEX, &kJobNameKey);
  // Anchored in the registry: the text stays once the value is popped.
  const char* name = lua_type(lua, -1) == LUA_TSTRING ? lua_tostring(lua, -1) : nullptr;
  lua_pop(lua, 1);
  return name;
}

}  // namespace host
