// The ScriptServices entries this host provides: they read the running
// command's arguments and push its results. None of them raises a Lua error.
#ifndef LINUX_HOST_SCRIPT_SERVICES_H
#define LINUX_HOST_SCRIPT_SERVICES_H

#include "platform/host.h"

namespace host {

// Entry SCRIPT_PUSH_NUMBER. A value without a fraction that fits a Lua
// integer arrives as an integer, so that a script prints 1 rather than 1.0.
void PushNumber(ScriptState* state, double value) noexcept;

// Entry SCRIPT_GET_STRING_ARGUMENT. Accepts what luaL_checklstring accepts
// (strings and numbers, a number becoming its text in place). Anything else
// gives "" with length 0 and marks the argument bad.
CONST_STRPTR GetStringArgument(ScriptState* state, LONG index, ULONG* length) noexcept;

// Entry SCRIPT_GET_NUMBER_ARGUMENT. Accepts what luaL_checknumber accepts
// (numbers and numeric strings). Anything else gives 0 and marks it bad.
double GetNumberArgument(ScriptState* state, LONG index) noexcept;

}  // namespace host

#endif
