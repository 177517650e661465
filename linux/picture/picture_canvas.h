// The room a picture file is decoded into: straight (not premultiplied)
// R, G, B, A bytes per pixel, rows top down, as the picture is shown. A file
// whose pixels are stored turned (EXIF orientation) has its rows placed
// turned as they are decoded, so there is never a second full copy.
#ifndef LINUX_PICTURE_PICTURE_CANVAS_H
#define LINUX_PICTURE_PICTURE_CANVAS_H

#include <cstddef>
#include <cstdint>

namespace host {

// Pictures are held in memory whole; past this many pixels (1 GiB of
// pixels) a file is refused rather than risk the machine's memory, whatever
// the setting below says.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 28;
// The limit unless KESTOVAR_PICTURE_MAX_PIXELS moves it (Pillow's
// decompression-bomb limit): a few bytes of a file may claim any size.
constexpr uint64_t kDefaultPicturePixels = 178956970;

// The most pixels a picture may have: KESTOVAR_PICTURE_MAX_PIXELS when it
// is a whole number from 1 to kMaxPicturePixels, else kDefaultPicturePixels.
uint64_t PicturePixelLimit();

class PictureCanvas;

// The check every reader makes as soon as the file's header gives the size
// of its picture (`width` x `height` pixels, as stored), before the reader
// or its library allocates anything for that size. Null when the picture
// may be loaded; otherwise the refusal, one sentence that says what the file
// claims and, below kMaxPicturePixels, the setting that allows it (kept in
// `canvas`, as Refusal keeps it). A side of 0 is left to the reader to refuse.
const char* CheckPictureSize(uint64_t width, uint64_t height, PictureCanvas* canvas);

class PictureCanvas {
 public:
  PictureCanvas() = default;
  PictureCanvas(const PictureCanvas&) = delete;
  PictureCanvas& operator=(const PictureCanvas&) = delete;
  ~PictureCanvas();

  // Room for a picture stored as `width` x `height` pixels and shown turned
  // by `orientation` (the EXIF values 1 to 8; 1 is as stored), cleared to
  // transparent black. Null, or the sentence that says why not.
  const char* Allocate(uint32_t width, uint32_t height, int orientation = 1);

  // Makes the block behind pixels() at least `bytes` long, for a reader
  // that unpacks a larger form of the picture in place; what lies past the
  // picture's own bytes is undefined. False when there is no memory (the
  // canvas is then unchanged).
  bool Reserve(size_t bytes);

  // Row `y` of the picture as stored, when it can be written in place (the
  // picture is not turned); null otherwise, and PutRows places it.
  uint8_t* StoredRow(uint32_t y);
  // Places `count` rows from row `y` of the picture as stored (each
  // stored_width() x 4 bytes, RGBA, one after another).
  void PutRows(uint32_t y, uint32_t count, const uint8_t* rgba);

  // The shown picture's sides and pixels.
  uint32_t width() const { return shown_width_; }
  uint32_t height() const { return shown_height_; }
  uint32_t stored_width() const { return stored_width_; }
  uint32_t stored_height() const { return stored_height_; }
  size_t pixel_count() const { return size_t{shown_width_} * shown_height_; }
  uint8_t* pixels() { return pixels_; }

  // A refusal that names something from the file, formatted as printf
  // does, kept here until the next call.
  const char* Refusal(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  uint8_t* pixels_ = nullptr;
  uint32_t stored_width_ = 0, stored_height_ = 0;
  uint32_t shown_width_ = 0, shown_height_ = 0;
  int orientation_ = 1;
  char message_[256] = {};

  void Placement(uint32_t y, ptrdiff_t* start, ptrdiff_t* step) const;
};

}  // namespace host

#endif
