// The picture as a Lua string, made the way a script's picture is: both
// measurements make theirs so, so that the C library's allocator starts
// from the same state in each (Lua's buffer for the string is freed again,
// which moves glibc's threshold for handing out fresh mapped memory).
#ifndef BENCH_LUA_PICTURE_H
#define BENCH_LUA_PICTURE_H

#include <lua.h>

#include <string>

#include "bench/test_picture.h"

namespace bench {

class LuaState {
 public:
  LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  ~LuaState();
  lua_State* get() const { return lua_; }

 private:
  lua_State* lua_;
};

// Sets the global `pixels` to the picture, drawn straight into the string's
// buffer. False with `failure` set when Lua ran out of memory.
bool SetPictureGlobal(lua_State* lua, PictureKind kind, int width, int height,
                      std::string* failure);

// The text of the Lua error on top of the stack.
std::string LuaErrorText(lua_State* lua);

}  // namespace bench

#endif
