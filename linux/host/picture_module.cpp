#include "linux/host/picture_module.h"

#include <lauxlib.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "linux/host/picture_canvas.h"
#include "linux/host/picture_readers.h"
#include "linux/host/pixel_format.h"

// Every function here is called by Lua and may raise Lua errors, which
// longjmp: no frame that can raise one holds an object with a destructor.
namespace host {
namespace {

constexpr char kLoadGuard[] = "kestovar.picture.load";

// What Load holds while it works: the file's bytes and the decoded picture.
// It lives in a Lua userdata, so that a Lua error in between (out of
// memory) cannot leak either.
struct LoadGuard {
  uint8_t* file;
  PictureCanvas* canvas;
};

void Release(LoadGuard* guard) {
  std::free(guard->file);
  guard->file = nullptr;
  delete guard->canvas;
  guard->canvas = nullptr;
}

int FreeLoadGuard(lua_State* lua) {
  Release(static_cast<LoadGuard*>(luaL_checkudata(lua, 1, kLoadGuard)));
  return 0;
}

// The whole file in memory; null, or the reason (errno's words).
const char* ReadFile(const char* path, uint8_t** bytes, size_t* size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::strerror(errno);
  const char* failure = nullptr;
  size_t have = 0, room = 0;
  uint8_t* data = nullptr;
  for (;;) {
    if (have == room) {
      room = room == 0 ? (size_t{1} << 16) : room * 2;
      uint8_t* bigger = static_cast<uint8_t*>(std::realloc(data, room));
      if (bigger == nullptr) {
        failure = "there is not enough memory for the file";
        break;
      }
      data = bigger;
    }
    const size_t got = std::fread(data + have, 1, room - have, file);
    have += got;
    if (got == 0) {
      if (std::ferror(file)) failure = std::strerror(errno);
      break;
    }
  }
  std::fclose(file);
  if (failure != nullptr) {
    std::free(data);
    return failure;
  }
  *bytes = data;
  *size = have;
  return nullptr;
}

int Load(lua_State* lua) {
  const char* path = luaL_checkstring(lua, 1);
  LoadGuard* guard = static_cast<LoadGuard*>(lua_newuserdatauv(lua, sizeof(LoadGuard), 0));
  guard->file = nullptr;
  guard->canvas = nullptr;
  luaL_setmetatable(lua, kLoadGuard);

  size_t size = 0;
  if (const char* failure = ReadFile(path, &guard->file, &size))
    return luaL_error(lua, "picture.Load: cannot read '%s': %s", path, failure);
  guard->canvas = new (std::nothrow) PictureCanvas;
  const char* failure = guard->canvas == nullptr ? "there is not enough memory for the picture"
                                                 : ReadPicture(guard->file, size, guard->canvas);
  std::free(guard->file);
  guard->file = nullptr;
  if (failure != nullptr) {
    // The reason may live in the canvas: into Lua's memory before it goes.
    lua_pushstring(lua, failure);
    Release(guard);
    return luaL_error(lua, "picture.Load: cannot read '%s': %s", path, lua_tostring(lua, -1));
  }
  PictureCanvas* canvas = guard->canvas;
  // The decoded bytes become the script's pixels where they are; Lua's
  // string is the one copy.
  StraightRgbaToPremultipliedArgb(canvas->pixels(), canvas->pixel_count());
  lua_pushlstring(lua, reinterpret_cast<const char*>(canvas->pixels()), canvas->pixel_count() * 4);
  const lua_Integer width = canvas->width(), height = canvas->height();
  Release(guard);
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
    return luaL_error(lua, "picture.Save: cannot write the PNG file '%s': %s", path,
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

int NewPictureTable(lua_State* lua) {
  luaL_newlib(lua, kFunctions);
  return 1;
}

}  // namespace

void OpenPictureModule(lua_State* lua) {
  if (luaL_newmetatable(lua, kLoadGuard)) {
    lua_pushcfunction(lua, &FreeLoadGuard);
    lua_setfield(lua, -2, "__gc");
  }
  lua_pop(lua, 1);
  luaL_requiref(lua, "picture", &NewPictureTable, 1);
  lua_pop(lua, 1);
}

}  // namespace host
