#include "linux/host/picture_module.h"

#include <lauxlib.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "linux/host/pixel_format.h"

// Every function here is called by Lua and may raise Lua errors, which
// longjmp: no frame holds an object with a destructor.
namespace host {
namespace {

constexpr char kDecodedGuard[] = "kestovar.picture.decoded";

// Owns what stb_image decoded until its bytes are in a Lua string, so that a
// Lua error in between (out of memory) cannot leak it.
struct DecodedGuard {
  stbi_uc* pixels;
};

int FreeDecoded(lua_State* lua) {
  DecodedGuard* guard = static_cast<DecodedGuard*>(luaL_checkudata(lua, 1, kDecodedGuard));
  stbi_image_free(guard->pixels);
  guard->pixels = nullptr;
  return 0;
}

const char* Reason(const char* stb_reason) {
  return stb_reason != nullptr ? stb_reason : "unknown failure";
}

int Load(lua_State* lua) {
  const char* path = luaL_checkstring(lua, 1);
  DecodedGuard* guard = static_cast<DecodedGuard*>(lua_newuserdatauv(lua, sizeof(DecodedGuard), 0));
  guard->pixels = nullptr;
  luaL_setmetatable(lua, kDecodedGuard);

  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return luaL_error(lua, "picture.Load: cannot read '%s': %s", path, std::strerror(errno));
  }
  int width = 0, height = 0, channels = 0;
  size_t bytes = 0;
  const char* failure = nullptr;
  // stb_image checks the file's sizes against its own limits before it
  // allocates; the string for the script is sized only after this check.
  guard->pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
  if (guard->pixels == nullptr) {
    failure = Reason(stbi_failure_reason());
  } else if (!PixelBytes(width, height, &bytes)) {
    failure = "picture too large";
  }
  std::fclose(file);
  if (failure != nullptr)
    return luaL_error(lua, "picture.Load: cannot read '%s': %s", path, failure);

  StraightRgbaToPremultipliedArgb(guard->pixels, bytes / 4);
  lua_pushlstring(lua, reinterpret_cast<const char*>(guard->pixels), bytes);
  stbi_image_free(guard->pixels);
  guard->pixels = nullptr;
  lua_pushinteger(lua, width);
  lua_pushinteger(lua, height);
  return 3;
}

int Save(lua_State* lua) {
  const char* path = luaL_checkstring(lua, 1);
  size_t length = 0;
  const char* pixels = luaL_checklstring(lua, 2, &length);
  const lua_Integer width = luaL_checkinteger(lua, 3);
  const lua_Integer height = luaL_checkinteger(lua, 4);
  luaL_argcheck(lua, width > 0, 3, "width must be positive");
  luaL_argcheck(lua, height > 0, 4, "height must be positive");
  size_t bytes = 0;
  // The PNG writer counts its buffers in int: a row of filter byte plus
  // pixels, times the height, must fit.
  const bool fits = PixelBytes(width, height, &bytes) && width <= (INT_MAX - 1) / 4 &&
                    (width * 4 + 1) <= INT_MAX / height;
  luaL_argcheck(lua, fits, 3, "picture too large to save");
  luaL_argcheck(lua, length >= bytes, 2,
                lua_pushfstring(lua, "%I bytes needed for %Ix%I pixels, got %I",
                                static_cast<lua_Integer>(bytes), width, height,
                                static_cast<lua_Integer>(length)));

  uint8_t* straight = static_cast<uint8_t*>(lua_newuserdatauv(lua, bytes, 0));
  PremultipliedArgbToStraightRgba(reinterpret_cast<const uint8_t*>(pixels), straight, bytes / 4);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  errno = 0;
  if (!stbi_write_png(path, w, h, 4, straight, w * 4)) {
    return luaL_error(lua, "picture.Save: cannot write '%s': %s", path,
                      errno != 0 ? std::strerror(errno) : "encoding failed");
  }
  lua_pushboolean(lua, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"Load", &Load},
    {"Save", &Save},
    {nullptr, nullptr},
};

}  // namespace

void OpenPictureModule(lua_State* lua) {
  if (luaL_newmetatable(lua, kDecodedGuard)) {
    lua_pushcfunction(lua, &FreeDecoded);
    lua_setfield(lua, -2, "__gc");
  }
  lua_pop(lua, 1);
  luaL_newlib(lua, kFunctions);
  luaL_getsubtable(lua, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(lua, -2);
  lua_setfield(lua, -2, "picture");
  lua_pop(lua, 1);
  lua_setglobal(lua, "picture");
}

}  // namespace host
