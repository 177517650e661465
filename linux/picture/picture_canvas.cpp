#include "linux/picture/picture_canvas.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

PictureCanvas::~PictureCanvas() {
  std::free(pixels_);
}

namespace {

constexpr char kPixelSetting[] = "KESTOVAR_PICTURE_MAX_PIXELS";

// The pixel limit: the setting when it is a whole number from 1 to the
// hard limit, else the default. `unusable` tells a setting that is there
// but is not such a number.
uint64_t PixelLimit(bool* unusable) {
  *unusable = false;
  const char* text = std::getenv(kPixelSetting);
  if (text == nullptr || text[0] == '\0') return kDefaultPicturePixels;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return *unusable = true, kDefaultPicturePixels;
    value = value * 10 + uint64_t(*c - '0');
    if (value > kMaxPicturePixels) return *unusable = true, kDefaultPicturePixels;
  }
  if (value == 0) return *unusable = true, kDefaultPicturePixels;
  return value;
}

}  // namespace

uint64_t PicturePixelLimit() {
  bool unusable = false;
  return PixelLimit(&unusable);
}

const char* CheckPictureSize(uint64_t width, uint64_t height, PictureCanvas* canvas) {
  // The product is used only when both sides fit 32 bits, so it cannot
  // have wrapped.
  const uint64_t pixels = width * height;
  if (width > UINT32_MAX || height > UINT32_MAX || pixels > kMaxPicturePixels)
    return canvas->Refusal(
        "the picture is too large to load (more than 268435456 pixels: the file says %llux%llu)",
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
  bool unusable = false;
  const uint64_t limit = PixelLimit(&unusable);
  if (pixels <= limit) return nullptr;
  if (unusable)
    return canvas->Refusal(
        "the picture is too large to load (more than %llu pixels: the file says %llux%llu; "
        "%s is not a whole number from 1 to 268435456)",
        static_cast<unsigned long long>(limit), static_cast<unsigned long long>(width),
        static_cast<unsigned long long>(height), kPixelSetting);
  return canvas->Refusal(
      "the picture is too large to load (more than %llu pixels: the file says %llux%llu; "
      "%s=%llu allows it)",
      static_cast<unsigned long long>(limit), static_cast<unsigned long long>(width),
      static_cast<unsigned long long>(height), kPixelSetting,
      static_cast<unsigned long long>(pixels));
}

const char* PictureCanvas::Allocate(uint32_t width, uint32_t height, int orientation) {
  if (width == 0 || height == 0) return "the file says its picture has no pixels";
  if (const char* failure = CheckPictureSize(width, height, this)) return failure;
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

bool PictureCanvas::Reserve(size_t bytes) {
  if (pixels_ == nullptr) return false;
  if (bytes <= pixel_count() * 4) return true;
  uint8_t* grown = static_cast<uint8_t*>(std::realloc(pixels_, bytes));
  if (grown == nullptr) return false;
  pixels_ = grown;
  return true;
}

uint8_t* PictureCanvas::StoredRow(uint32_t y) {
  if (orientation_ != 1) return nullptr;
  return pixels_ + size_t{y} * stored_width_ * 4;
}

// Where stored pixel (x, y) goes in the shown picture: start + x * step.
void PictureCanvas::Placement(uint32_t y, ptrdiff_t* start, ptrdiff_t* step) const {
  const ptrdiff_t w = stored_width_, h = stored_height_, shown_w = shown_width_, row = y;
  switch (orientation_) {
    case 2:  // mirrored
      *start = row * shown_w + w - 1, *step = -1;
      return;
    case 3:  // upside down
      *start = (h - 1 - row) * shown_w + w - 1, *step = -1;
      return;
    case 4:  // flipped
      *start = (h - 1 - row) * shown_w, *step = 1;
      return;
    case 5:  // transposed
      *start = row, *step = shown_w;
      return;
    case 6:  // turned right
      *start = h - 1 - row, *step = shown_w;
      return;
    case 7:  // transversed
      *start = (w - 1) * shown_w + h - 1 - row, *step = -shown_w;
      return;
    case 8:  // turned left
      *start = (w - 1) * shown_w + row, *step = -shown_w;
      return;
    default:  // as stored
      *start = row * shown_w, *step = 1;
  }
}

void PictureCanvas::PutRows(uint32_t y, uint32_t count, const uint8_t* rgba) {
  const size_t w = stored_width_;
  ptrdiff_t start = 0, step = 1;
  Placement(y, &start, &step);
  if (orientation_ < 5) {
    // Stored rows stay rows of the shown picture.
    for (uint32_t k = 0; k < count; ++k, rgba += w * 4) {
      Placement(y + k, &start, &step);
      if (step == 1) {
        std::memcpy(pixels_ + start * 4, rgba, w * 4);
        continue;
      }
      uint8_t* to = pixels_ + start * 4;
      for (size_t x = 0; x < w; ++x, to += step * 4) std::memcpy(to, rgba + x * 4, 4);
    }
    return;
  }
  // Stored rows become columns: pixel x of the `count` rows lies side by
  // side in one shown row, so that each is written in one piece rather
  // than a page apart.
  ptrdiff_t next = 0, unused = 0;
  Placement(y + 1, &next, &unused);
  const ptrdiff_t across = count > 1 ? next - start : 1;  // +1 or -1
  for (size_t x = 0; x < w; ++x) {
    uint8_t* to = pixels_ + (start + ptrdiff_t(x) * step) * 4;
    for (uint32_t k = 0; k < count; ++k, to += across * 4)
      std::memcpy(to, rgba + (size_t{k} * w + x) * 4, 4);
  }
}

const char* PictureCanvas::Refusal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message_, sizeof message_, format, arguments);
  va_end(arguments);
  return message_;
}

}  // namespace host
