// The host's own module `picture`: reading image files into the pixels the
// printer takes, and writing such pixels to a PNG file.
//   picture.Load(path) -> pixels, width, height
//       PNG, JPEG, BMP, GIF (first frame) or TGA, turned upright as its
//       EXIF orientation says and in sRGB; pixels are A, R, G, B bytes,
//       premultiplied, rows top down. A damaged file is refused.
//   picture.Save(path, pixels, width, height) -> true
//       always writes a PNG with an alpha channel, whatever the name.
// Failures raise Lua errors naming the file and the reason.
#ifndef LINUX_PICTURE_PICTURE_MODULE_H
#define LINUX_PICTURE_PICTURE_MODULE_H

#include <lua.h>

namespace host {

// Sets the global `picture` (and package.loaded.picture). May raise a Lua
// error (out of memory): call it where Lua errors are caught.
void OpenPictureModule(lua_State* lua);

}  // namespace host

#endif
