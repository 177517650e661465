// Between the RGBA bytes image files hold and the pixels scripts hand the
// printer: A, R, G, B bytes per pixel, colour premultiplied by alpha, rows
// top down.
#ifndef LINUX_PICTURE_PIXEL_FORMAT_H
#define LINUX_PICTURE_PIXEL_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace host {

// width * height * 4 in `bytes`; false when a side is not positive or the
// product does not fit.
bool PixelBytes(long long width, long long height, size_t* bytes);

// In place, `count` pixels: straight R, G, B, A to premultiplied A, R, G, B.
void StraightRgbaToPremultipliedArgb(uint8_t* pixels, size_t count);

// From `argb` (premultiplied A, R, G, B) to straight R, G, B, A in `rgba`;
// colour bytes above their alpha are taken as alpha.
void PremultipliedArgbToStraightRgba(const uint8_t* argb, uint8_t* rgba, size_t count);

// In place, `count` pixels of R, G, B, A with colour premultiplied (as some
// TIFF and HEIF files hold them) to straight R, G, B, A, as above.
void PremultipliedRgbaToStraight(uint8_t* rgba, size_t count);

}  // namespace host

#endif
