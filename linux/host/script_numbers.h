// How a plugin's numbers (always doubles) become Lua values.
#ifndef LINUX_HOST_SCRIPT_NUMBERS_H
#define LINUX_HOST_SCRIPT_NUMBERS_H

#include <lua.h>

namespace host {

// Pushes `value` as a Lua integer when it has no fraction and fits one, else
// as a float: scripts see 1 and 5501, not 1.0 and 5501.0. Never raises.
void PushPluginNumber(lua_State* lua, double value) noexcept;

}  // namespace host

#endif
