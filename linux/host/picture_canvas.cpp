#include "linux/host/picture_canvas.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

PictureCanvas::~PictureCanvas() {
  std::free(pixels_);
}

const char* PictureCanvas::Allocate(uint32_t width, uint32_t height, int orientation) {
  if (width == 0 || height == 0) return "the file says its picture has no pixels";
  if (uint64_t{width} * height > kMaxPicturePixels)
    return "the picture is too large to load (more than 268435456 pixels)";
  std::free(pixels_);
  const size_t bytes = size_t{width} * height * 4;
  // calloc: large blocks come as fresh zero pages, and a picture that does
  // not cover every pixel (a GIF frame) leaves the rest transparent.
  pixels_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (pixels_ == nullptr) return "there is not enough memory for the picture";
  orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
  stored_width_ = width;
  stored_height_ = height;
  const bool sideways = orientation_ >= 5;
  shown_width_ = sideways ? height : width;
  shown_height_ = sideways ? width : height;
  return nullptr;
}

uint8_t* PictureCanvas::StoredRow(uint32_t y) {
  if (orientation_ != 1) return nullptr;
  return pixels_ + size_t{y} * stored_width_ * 4;
}

void PictureCanvas::PutRow(uint32_t y, const uint8_t* rgba) {
  const ptrdiff_t w = stored_width_, h = stored_height_, shown_w = shown_width_;
  // Stored pixel (x, y) goes to the shown pixel start + x * step.
  ptrdiff_t start = 0, step = 1;
  switch (orientation_) {
    case 1:
      start = y * shown_w, step = 1;
      break;  // as stored
    case 2:
      start = y * shown_w + w - 1, step = -1;
      break;  // mirrored
    case 3:
      start = (h - 1 - y) * shown_w + w - 1, step = -1;
      break;  // upside down
    case 4:
      start = (h - 1 - y) * shown_w, step = 1;
      break;  // flipped
    case 5:
      start = y, step = shown_w;
      break;  // transposed
    case 6:
      start = h - 1 - y, step = shown_w;
      break;  // turned right
    case 7:
      start = (w - 1) * shown_w + h - 1 - y, step = -shown_w;
      break;  // transversed
    case 8:
      start = (w - 1) * shown_w + y, step = -shown_w;
      break;  // turned left
  }
  if (step == 1) {
    std::memcpy(pixels_ + start * 4, rgba, size_t(w) * 4);
    return;
  }
  uint8_t* to = pixels_ + start * 4;
  for (ptrdiff_t x = 0; x < w; ++x, to += step * 4, rgba += 4) std::memcpy(to, rgba, 4);
}

const char* PictureCanvas::Say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message_, sizeof message_, format, arguments);
  va_end(arguments);
  return message_;
}

}  // namespace host
