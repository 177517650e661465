// GIF files through giflib. The picture is the first frame as the file's
// timing shows it: images drawn one after another onto the logical screen
// (transparent where none has drawn) until one that is shown for a while
// (a delay). A file that gives no delay at all is one picture of all its
// images, unless it says it is an animation (a loop extension): then its
// first image is the first frame.
#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "linux/picture/picture_readers.h"

namespace host {
namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool ran_out;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int count) {
  GifSource* source = static_cast<GifSource*>(gif->UserData);
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (n > source->size - source->at) {
    n = source->size - source->at;
    source->ran_out = true;
  }
  std::memcpy(into, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

const char* Why(int error, const GifSource& source) {
  if (source.ran_out) return "the GIF file ends before its picture does";
  switch (error) {
    case D_GIF_ERR_IMAGE_DEFECT:
      return "the GIF file is damaged (its compressed pixels are invalid)";
    case D_GIF_ERR_WRONG_RECORD:
      return "the GIF file is damaged (it holds a block of no known kind)";
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return "there is not enough memory to read the GIF file";
    default:
      // giflib also ends here on LZW code sizes past 8 bits.
      return "the GIF file is damaged (its compressed pixels are invalid)";
  }
}

// What a graphic control extension says of the image after it.
struct Control {
  int delay = 0;         // hundredths of a second
  int disposal = 0;      // 2: cleared to transparent after, 3: restored after
  int transparent = -1;  // colour index not drawn
};

struct GifWork {
  GifFileType* gif = nullptr;
  GifByteType* line = nullptr;
  uint8_t* saved = nullptr;       // the screen before an image to be restored
  uint8_t* first_only = nullptr;  // the screen after the first image
};

unsigned Word(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

bool IsLoopExtension(const GifByteType* block) {
  return block != nullptr && block[0] == 11 &&
         (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
          std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Draws the image's rows onto the screen, clipped to it.
const char* DrawImage(GifWork* work, const Control& control, PictureCanvas* canvas,
                      const GifSource& source) {
  GifFileType* gif = work->gif;
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
  if (colours == nullptr) return "the GIF file gives no colours for its picture";
  const long screen_w = canvas->width(), screen_h = canvas->height();
  const long left = image.Left, top = image.Top, w = image.Width, h = image.Height;
  std::free(work->line);
  work->line = static_cast<GifByteType*>(std::malloc(static_cast<size_t>(w)));
  if (work->line == nullptr) return "there is not enough memory for the picture";
  // Interlaced images send every 8th row from 0, from 4, every 4th from 2,
  // every 2nd from 1.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const long first = image.Interlace ? kStart[pass] : 0;
    const long step = image.Interlace ? kStep[pass] : 1;
    for (long row = first; row < h; row += step) {
      if (DGifGetLine(gif, work->line, static_cast<int>(w)) == GIF_ERROR)
        return Why(gif->Error, source);
      const long y = top + row;
      if (y >= screen_h) continue;
      uint8_t* to = canvas->pixels() + (size_t(y) * size_t(screen_w)) * 4;
      for (long i = 0; i < w; ++i) {
        const int index = work->line[i];
        if (index == control.transparent) continue;
        if (index >= colours->ColorCount)
          return "the GIF file is damaged (a pixel names a colour its table does not have)";
        const long x = left + i;
        if (x >= screen_w) break;
        const GifColorType& c = colours->Colors[index];
        uint8_t* p = to + size_t(x) * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    }
  }
  return nullptr;
}

// Copies the part of the screen an image covers, to or from `saved`.
void CopyArea(const GifImageDesc& image, PictureCanvas* canvas, uint8_t* saved, bool restore) {
  const size_t screen_w = canvas->width(), screen_h = canvas->height();
  for (size_t y = size_t(image.Top); y < size_t(image.Top) + size_t(image.Height) && y < screen_h;
       ++y) {
    if (size_t(image.Left) >= screen_w) break;
    const size_t w = std::min(size_t(image.Width), screen_w - size_t(image.Left));
    uint8_t* screen = canvas->pixels() + (y * screen_w + size_t(image.Left)) * 4;
    uint8_t* copy = saved + (y * screen_w + size_t(image.Left)) * 4;
    if (restore) {
      std::memcpy(screen, copy, w * 4);
    } else {
      std::memcpy(copy, screen, w * 4);
    }
  }
}

void ClearArea(const GifImageDesc& image, PictureCanvas* canvas) {
  const size_t screen_w = canvas->width(), screen_h = canvas->height();
  for (size_t y = size_t(image.Top); y < size_t(image.Top) + size_t(image.Height) && y < screen_h;
       ++y) {
    if (size_t(image.Left) >= screen_w) break;
    const size_t w = std::min(size_t(image.Width), screen_w - size_t(image.Left));
    std::memset(canvas->pixels() + (y * screen_w + size_t(image.Left)) * 4, 0, w * 4);
  }
}

const char* Decode(GifWork* work, GifSource* source, PictureCanvas* canvas) {
  int error = 0;
  work->gif = DGifOpen(source, &ReadBytes, &error);
  if (work->gif == nullptr) return Why(error, *source);
  GifFileType* gif = work->gif;
  // The logical screen is the picture: its size is checked before any image.
  if (const char* failure = CheckPictureSize(uint32_t(std::max(gif->SWidth, 0)),
                                             uint32_t(std::max(gif->SHeight, 0)), canvas))
    return failure;
  Control control;
  bool looping = false;
  int images = 0;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      // A file that stops where its trailer should be has lost nothing.
      if (images > 0 && source->ran_out && source->at == source->size) break;
      return Why(gif->Error, *source);
    }
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Why(gif->Error, *source);
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        control.disposal = (block[1] >> 2) & 7;
        control.delay = block[2] | block[3] << 8;
        control.transparent = (block[1] & 1) ? block[4] : -1;
      }
      if (code == APPLICATION_EXT_FUNC_CODE && IsLoopExtension(block)) looping = true;
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Why(gif->Error, *source);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return Why(D_GIF_ERR_WRONG_RECORD, *source);
    // giflib reads the descriptor (left, top, width, height) from here on;
    // a frame of no pixels is told apart before it stumbles on one.
    if (source->size - source->at >= 8 &&
        (Word(source->data + source->at + 4) == 0 || Word(source->data + source->at + 6) == 0))
      return "the GIF file is damaged (it has a frame of no pixels)";
    if (DGifGetImageDesc(gif) == GIF_ERROR) return Why(gif->Error, *source);
    const GifImageDesc image = gif->Image;
    if (images == 0) {
      if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return "the GIF file says its picture has no pixels";
      if (const char* failure = canvas->Allocate(uint32_t(gif->SWidth), uint32_t(gif->SHeight)))
        return failure;
    }
    const size_t screen_bytes_now = canvas->pixel_count() * 4;
    if (control.disposal == 3 && control.delay == 0) {
      if (work->saved == nullptr)
        work->saved = static_cast<uint8_t*>(std::malloc(screen_bytes_now));
      if (work->saved == nullptr) return "there is not enough memory for the picture";
      CopyArea(image, canvas, work->saved, false);
    }
    if (const char* failure = DrawImage(work, control, canvas, *source)) return failure;
    ++images;
    if (control.delay > 0) return nullptr;  // the first frame is shown
    if (images == 1 && looping) {
      work->first_only = static_cast<uint8_t*>(std::malloc(screen_bytes_now));
      if (work->first_only == nullptr) return "there is not enough memory for the picture";
      std::memcpy(work->first_only, canvas->pixels(), screen_bytes_now);
    }
    if (control.disposal == 2) ClearArea(image, canvas);
    if (control.disposal == 3) CopyArea(image, canvas, work->saved, true);
    control = Control();
  }
  if (images == 0) {
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return "the GIF file says its picture has no pixels";
    return "the GIF file holds no picture";
  }
  if (work->first_only != nullptr)
    std::memcpy(canvas->pixels(), work->first_only, canvas->pixel_count() * 4);
  return nullptr;
}

}  // namespace

const char* ReadGif(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  GifSource source = {data, size, 0, false};
  GifWork work;
  const char* failure = Decode(&work, &source, canvas);
  if (work.gif != nullptr) {
    int error = 0;
    DGifCloseFile(work.gif, &error);
  }
  std::free(work.line);
  std::free(work.saved);
  std::free(work.first_only);
  return failure;
}

}  // namespace host
