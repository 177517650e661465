#include "linux/picture/picture_module.h"

#include <fcntl.h>
#include <lauxlib.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "linux/picture/picture_canvas.h"
#include "linux/picture/picture_readers.h"
#include "linux/picture/pixel_format.h"
#include "linux/terminal/shown_text.h"
#include "linux/terminal/status_line.h"

// Every function here is called by Lua and may raise Lua errors, which
// longjmp: no frame that can raise one holds an object with a destructor
// (those of ReadPictureFile live in its own frame, which raises none).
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

// Picture files past this size are refused unread (as plugin files are).
constexpr off_t kLargestPictureFile = off_t{1} << 30;

// Why a file that is not a regular one is not read.
const char* NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a picture file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a picture file";
  if (S_ISSOCK(mode)) return "it is a socket, not a picture file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a picture file";
  return "it is not a regular file";
}

// The whole file in memory; null, or the reason. Only a regular file is
// read, and only up to its size when opened: a pipe, a device (/dev/zero)
// or a folder is refused at once, neither waited on nor read without end.
const char* ReadFile(const char* path, uint8_t** bytes, size_t* size) {
  // O_NONBLOCK: opening a pipe with no writer would wait for one.
  const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) return std::strerror(errno);
  struct stat status;
  const char* failure = nullptr;
  if (fstat(file, &status) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    failure = NotAFile(status.st_mode);
  } else if (status.st_size > kLargestPictureFile) {
    failure = "the file is larger than a picture can be (over 1 GiB)";
  }
  const size_t expected = failure == nullptr ? static_cast<size_t>(status.st_size) : 0;
  uint8_t* data = nullptr;
  size_t have = 0;
  if (failure == nullptr) {
    data = static_cast<uint8_t*>(std::malloc(expected == 0 ? 1 : expected));
    if (data == nullptr) failure = "there is not enough memory for the file";
  }
  while (failure == nullptr && have < expected) {
    const ssize_t got = read(file, data + have, expected - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = std::strerror(errno);
    if (got <= 0) break;  // cut while it was read: what it held
    have += static_cast<size_t>(got);
  }
  close(file);
  if (failure != nullptr) {
    std::free(data);
    return failure;
  }
  *bytes = data;
  *size = have;
  return nullptr;
}

// Reads the file at `path` and decodes it into guard->canvas as the
// script's pixels, under a status line on a terminal once it has run a
// while: null, or why not (the reason may live in the canvas).
const char* ReadPictureFile(const char* path, LoadGuard* guard) noexcept {
  std::string what;
  try {
    what = "picture.Load: reading " + terminal::ShownText(path);
  } catch (...) {
    // Out of memory: no status line.
  }
  const terminal::StatusWork status(what);
  size_t size = 0;
  if (const char* failure = ReadFile(path, &guard->file, &size)) return failure;
  guard->canvas = new (std::nothrow) PictureCanvas;
  const char* failure = guard->canvas == nullptr ? "there is not enough memory for the picture"
                                                 : ReadPicture(guard->file, size, guard->canvas);
  std::free(guard->file);
  guard->file = nullptr;
  // The decoded bytes become the script's pixels where they are.
  if (failure == nullptr) {
    StraightRgbaToPremultipliedArgb(guard->canvas->pixels(), guard->canvas->pixel_count());
  }
  return failure;
}

int Load(lua_State* lua) {
  const char* path = luaL_checkstring(lua, 1);
  LoadGuard* guard = static_cast<LoadGuard*>(lua_newuserdatauv(lua, sizeof(LoadGuard), 0));
  guard->file = nullptr;
  guard->canvas = nullptr;
  luaL_setmetatable(lua, kLoadGuard);

  if (const char* failure = ReadPictureFile(path, guard)) {
    // The reason may live in the canvas: into Lua's memory before it goes.
    lua_pushstring(lua, failure);
    Release(guard);
    return luaL_error(lua, "picture.Load: cannot read '%s': %s", path, lua_tostring(lua, -1));
  }
  PictureCanvas* canvas = guard->canvas;
  // Lua's string is the one copy of the pixels.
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
