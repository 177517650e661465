/*
 * Draws the test picture straight into a Lua string and stores it as the global `pixels`. The
 * drawing runs under lua_pcall, so an error raised by Lua returns to SetPictureGlobal as a status,
 * with the message left on the stack for LuaErrorText to read.
 */
#include "bench/lua_picture.h"

#include <lauxlib.h>

namespace bench {
namespace {

struct PictureRequest {
  PictureKind kind;
  int width;
  int height;
};

// Under lua_pcall; holds no C++ objects, since Lua errors unwind through it.
int MakePicture(lua_State* lua) {
  const PictureRequest* request = static_cast<const PictureRequest*>(lua_touserdata(lua, 1));
  // Widening the factors first keeps the product out of int: 30000 x 20000 x 4 is 2,400,000,000,
  // more than a 32-bit int holds.
  const size_t bytes = size_t(request->width) * size_t(request->height) * 4u;
  luaL_Buffer buffer;
  char* pixels = luaL_buffinitsize(lua, &buffer, bytes);
  DrawTestPicture(request->kind, request->width, request->height,
                  reinterpret_cast<unsigned char*>(pixels));
  luaL_pushresultsize(&buffer, bytes);
  lua_setglobal(lua, "pixels");
  return 0;
}

}  // namespace

LuaState::LuaState() : lua_(luaL_newstate()) {}

LuaState::~LuaState() {
  if (lua_ != nullptr) lua_close(lua_);
}

bool SetPictureGlobal(lua_State* lua, PictureKind kind, int width, int height,
                      std::string* failure) {
  PictureRequest request = {kind, width, height};
  lua_pushcfunction(lua, &MakePicture);
  lua_pushlightuserdata(lua, &request);
  if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
    *failure = LuaErrorText(lua);
    lua_pop(lua, 1);
    return false;
  }
  return true;
}

std::string LuaErrorText(lua_State* lua) {
  const char* message = lua_tostring(lua, -1);
  return message != nullptr ? message : "(no message)";
}

}  // namespace bench
