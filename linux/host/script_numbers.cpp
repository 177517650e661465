/*
 * Turns doubles into Lua integers or floats; infinities pass the floor test but fail the range
 * test.
 */
#include "linux/host/script_numbers.h"

#include <cmath>

namespace host {

void PushPluginNumber(lua_State* lua, double value) noexcept {
  lua_Integer whole = 0;
  if (std::floor(value) == value && lua_numbertointeger(value, &whole)) {
    lua_pushinteger(lua, whole);
  } else {
    lua_pushnumber(lua, value);
  }
}

}  // namespace host
