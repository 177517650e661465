#include "linux/host/script_services.h"

#include <lauxlib.h>

#include <cstdint>

#include "linux/exec/exec_layer.h"
#include "linux/host/script_numbers.h"
#include "linux/host/script_state.h"

namespace host {
namespace {

void MarkBad(ScriptState* state, LONG index, const char* expected_type, const char* problem) {
  if (state->argument_failed) return;
  state->argument_failed = true;
  state->bad_argument = static_cast<int>(index);
  state->expected_type = expected_type;
  state->problem = problem;
  state->open_refusal->Arm();
}

bool IsArgument(const ScriptState* state, LONG index) {
  return index >= 1 && index <= state->argument_count;
}

// Runs inside lua_pcall: lua_tolstring may need memory for a number's text,
// and a memory error must not unwind through the plugin's handler.
int NumberToText(lua_State* lua) {
  lua_tolstring(lua, 1, nullptr);
  return 1;
}

// Replaces the number in argument slot `index` by its text, as
// luaL_checklstring does; false when that failed.
bool ConvertNumberInPlace(lua_State* lua, int index) {
  if (!lua_checkstack(lua, 2)) return false;
  lua_pushcfunction(lua, &NumberToText);
  lua_pushvalue(lua, index);
  if (lua_pcall(lua, 1, 1, 0) != LUA_OK) {
    lua_pop(lua, 1);
    return false;
  }
  lua_replace(lua, index);
  return true;
}

}  // namespace

void PushNumber(ScriptState* state, double value) noexcept {
  if (!lua_checkstack(state->lua, 1)) {
    state->results_lost = true;
    return;
  }
  PushPluginNumber(state->lua, value);
  ++state->pushed;
}

CONST_STRPTR GetStringArgument(ScriptState* state, LONG index, ULONG* length) noexcept {
  if (length != nullptr) *length = 0;
  if (!IsArgument(state, index)) {
    MarkBad(state, index, "string", nullptr);
    return nullptr;
  }
  lua_State* lua = state->lua;
  const int slot = static_cast<int>(index);
  const int type = lua_type(lua, slot);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    MarkBad(state, index, "string", nullptr);
    return nullptr;
  }
  if (type == LUA_TNUMBER && !ConvertNumberInPlace(lua, slot)) {
    MarkBad(state, index, nullptr, "not enough memory for the number's text");
    return nullptr;
  }
  size_t bytes = 0;
  const char* text = lua_tolstring(lua, slot, &bytes);
  if (length != nullptr) {
    // A longer string cannot be described to the plugin; handing it a
    // shorter length would be a silent truncation.
    if (bytes > UINT32_MAX) {
      MarkBad(state, index, nullptr, "string longer than 4294967295 bytes");
      return nullptr;
    }
    *length = static_cast<ULONG>(bytes);
  }
  return text;
}

double GetNumberArgument(ScriptState* state, LONG index) noexcept {
  int is_number = 0;
  const double value =
      IsArgument(state, index) ? lua_tonumberx(state->lua, static_cast<int>(index), &is_number) : 0;
  if (!is_number) {
    MarkBad(state, index, "number", nullptr);
    return 0;
  }
  return value;
}

}  // namespace host
