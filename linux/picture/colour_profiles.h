// Turning a picture's colours into sRGB, where its file says they are
// something else (an ICC profile, PNG's gamma and chromaticities), with
// Little CMS. Pixels are straight R, G, B, A bytes; alpha is kept.
#ifndef LINUX_PICTURE_COLOUR_PROFILES_H
#define LINUX_PICTURE_COLOUR_PROFILES_H

#include <cstddef>
#include <cstdint>

namespace host {

// A profile that cannot be read, or that does not describe RGB or grey
// pixels, leaves the pixels as they are (taken as sRGB), as does a profile
// that is sRGB in effect.
void IccToSrgb(const uint8_t* profile, size_t profile_size, uint8_t* rgba, size_t count);

// A grey profile on a file of colour pixels (libpng drops such a profile,
// which Photoshop writes into RGB PNGs of grey pictures): each of R, G and B
// through the profile's grey levels, so that grey pixels come out as they
// would from a grey file. A profile that is not grey leaves them as they are.
void GreyIccToSrgbChannels(const uint8_t* profile, size_t profile_size, uint8_t* rgba,
                           size_t count);

// PNG's gAMA (the file's gamma, e.g. 0.45455) and cHRM (white point and red,
// green, blue primaries as x, y pairs; null: those of sRGB).
void GammaToSrgb(double file_gamma, const double* chromaticities, uint8_t* rgba, size_t count);

// CMYK rows (Adobe's inverted bytes when `inverted`) to RGBA, through an ICC
// profile where one is given and usable, else by the plain formula.
class CmykToRgba {
 public:
  CmykToRgba(const uint8_t* profile, size_t profile_size, bool inverted);
  CmykToRgba(const CmykToRgba&) = delete;
  CmykToRgba& operator=(const CmykToRgba&) = delete;
  ~CmykToRgba();
  // `count` pixels from `cmyk` to `rgba`; the two may be the same memory.
  void Convert(const uint8_t* cmyk, uint8_t* rgba, size_t count);

 private:
  void* transform_ = nullptr;
  bool inverted_;
};

}  // namespace host

#endif
