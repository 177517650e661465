// Readers of the picture files the host loads. Each reads a whole file held
// in memory into a canvas, and answers null, or one sentence that tells a
// person what is wrong with the file.
#ifndef LINUX_PICTURE_PICTURE_READERS_H
#define LINUX_PICTURE_PICTURE_READERS_H

#include <cstddef>
#include <cstdint>

#include "linux/picture/picture_canvas.h"

namespace host {

// Chooses the reader by the file's first bytes.
const char* ReadPicture(const uint8_t* data, size_t size, PictureCanvas* canvas);

const char* ReadPng(const uint8_t* data, size_t size, PictureCanvas* canvas);
// ReadPng with the pixel data of every file through libpng, never through
// the faster path of plain files: what that path must agree with.
const char* ReadPngThroughLibpng(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadJpeg(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadGif(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadBmp(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadTga(const uint8_t* data, size_t size, PictureCanvas* canvas);
// Whether the first bytes can be a TGA header (the format has no signature).
bool LooksLikeTga(const uint8_t* data, size_t size);
const char* ReadTiff(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadWebp(const uint8_t* data, size_t size, PictureCanvas* canvas);
const char* ReadHeif(const uint8_t* data, size_t size, PictureCanvas* canvas);
// Whether the first bytes are an ISO media file's that libheif takes for
// HEIF or AVIF (by its brands).
bool LooksLikeHeif(const uint8_t* data, size_t size);

}  // namespace host

#endif
