#include "linux/picture/colour_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace host {
namespace {

// Whether a transform leaves every colour of a coarse grid where it was
// (within one level): then it is sRGB's own, and applying it would only
// cost time and add rounding. Cameras mostly embed sRGB.
bool KeepsColours(cmsHTRANSFORM transform) {
  constexpr int kSteps = 9;
  uint8_t grid[kSteps * kSteps * kSteps * 3];
  uint8_t out[sizeof grid];
  size_t n = 0;
  for (int r = 0; r < kSteps; ++r)
    for (int g = 0; g < kSteps; ++g)
      for (int b = 0; b < kSteps; ++b) {
        grid[n++] = static_cast<uint8_t>(r * 255 / (kSteps - 1));
        grid[n++] = static_cast<uint8_t>(g * 255 / (kSteps - 1));
        grid[n++] = static_cast<uint8_t>(b * 255 / (kSteps - 1));
      }
  cmsDoTransform(transform, grid, out, kSteps * kSteps * kSteps);
  for (size_t i = 0; i < sizeof grid; ++i)
    if (std::abs(int{grid[i]} - int{out[i]}) > 1) return false;
  return true;
}

void TransformPart(cmsHTRANSFORM transform, uint8_t* rgba, size_t count) {
  // A call at a time takes a cmsUInt32Number of pixels.
  constexpr size_t kChunk = size_t{1} << 20;
  for (size_t done = 0; done < count; done += kChunk) {
    const size_t part = std::min(kChunk, count - done);
    cmsDoTransform(transform, rgba + done * 4, rgba + done * 4, static_cast<cmsUInt32Number>(part));
  }
}

// Little CMS takes about 15 ns a pixel, 0.2 s for a 12 MP photo, more than
// its decoding: large pictures are shared out to up to four threads.
void TransformInSlices(cmsHTRANSFORM transform, uint8_t* rgba, size_t count) {
  constexpr unsigned kMostThreads = 4;
  constexpr size_t kSmallestSlice = size_t{1} << 20;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned slices = static_cast<unsigned>(
      std::min<size_t>({kMostThreads, cores, (count + kSmallestSlice - 1) / kSmallestSlice}));
  const size_t slice = slices > 1 ? (count + slices - 1) / slices : count;
  std::thread helpers[kMostThreads];
  for (unsigned i = 1; i < slices; ++i) {
    uint8_t* part = rgba + slice * i * 4;
    const size_t length = std::min(slice, count - slice * i);
    try {
      helpers[i] = std::thread(&TransformPart, transform, part, length);
    } catch (...) {  // no thread to be had: this one does the part
      TransformPart(transform, part, length);
    }
  }
  TransformPart(transform, rgba, std::min(slice, count));
  for (std::thread& helper : helpers)
    if (helper.joinable()) helper.join();
}

// Applies an RGB-to-sRGB profile transform to the pixels, unless it is sRGB's.
void ApplyRgb(cmsHPROFILE source, uint8_t* rgba, size_t count) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM probe =
      cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  if (probe != nullptr) {
    const bool keeps = KeepsColours(probe);
    cmsDeleteTransform(probe);
    if (!keeps) {
      // No cache: the transform is shared by the threads below.
      cmsHTRANSFORM transform =
          cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                             cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
      if (transform != nullptr) {
        TransformInSlices(transform, rgba, count);
        cmsDeleteTransform(transform);
      }
    }
  }
  cmsCloseProfile(srgb);
}

// The sRGB red, green and blue of each of the 256 levels of the grey
// profile `source`, three bytes a level; false when lcms cannot make the
// transform (`table` is then unwritten).
bool GreyLevelsInSrgb(cmsHPROFILE source, uint8_t (&table)[256 * 3]) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  if (transform != nullptr) {
    uint8_t levels[256];
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
    cmsDoTransform(transform, levels, table, 256);
    cmsDeleteTransform(transform);
  }
  cmsCloseProfile(srgb);
  return transform != nullptr;
}

// Grey pixels (R = G = B) through a grey profile, by a table of the 256 levels.
void ApplyGrey(cmsHPROFILE source, uint8_t* rgba, size_t count) {
  uint8_t table[256 * 3];
  if (!GreyLevelsInSrgb(source, table)) return;
  for (size_t i = 0; i < count; ++i, rgba += 4) {
    const uint8_t* to = table + rgba[0] * 3;
    rgba[0] = to[0], rgba[1] = to[1], rgba[2] = to[2];
  }
}

}  // namespace

void IccToSrgb(const uint8_t* profile, size_t profile_size, uint8_t* rgba, size_t count) {
  if (profile == nullptr || profile_size == 0 || profile_size > UINT32_MAX) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile, static_cast<cmsUInt32Number>(profile_size));
  if (source == nullptr) return;
  // As a number: a profile may name a colour space the enumeration lacks.
  const uint32_t space = cmsGetColorSpace(source);
  if (space == cmsSigRgbData) ApplyRgb(source, rgba, count);
  if (space == cmsSigGrayData) ApplyGrey(source, rgba, count);
  cmsCloseProfile(source);
}

void GammaToSrgb(double file_gamma, const double* chromaticities, uint8_t* rgba, size_t count) {
  if (!(file_gamma > 0.0 && file_gamma < 100.0)) return;
  // Samples are linear light raised to the file's gamma.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 / file_gamma);
  if (curve == nullptr) return;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const double* c = chromaticities;
  // Without cHRM, the primaries and white of sRGB (Rec. 709, D65).
  static const double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  if (c == nullptr) c = kSrgb;
  const cmsCIExyY white = {c[0], c[1], 1.0};
  const cmsCIExyYTRIPLE primaries = {{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
  cmsHPROFILE source = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (source == nullptr) return;
  ApplyRgb(source, rgba, count);
  cmsCloseProfile(source);
}

CmykToRgba::CmykToRgba(const uint8_t* profile, size_t profile_size, bool inverted)
    : inverted_(inverted) {
  if (profile == nullptr || profile_size == 0 || profile_size > UINT32_MAX) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile, static_cast<cmsUInt32Number>(profile_size));
  if (source == nullptr) return;
  if (cmsGetColorSpace(source) == cmsSigCmykData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    transform_ = cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                    TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
}

CmykToRgba::~CmykToRgba() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void CmykToRgba::Convert(const uint8_t* cmyk, uint8_t* rgba, size_t count) {
  if (transform_ != nullptr) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, rgba,
                   static_cast<cmsUInt32Number>(count));
    for (size_t i = 0; i < count; ++i) rgba[i * 4 + 3] = 255;
    return;
  }
  for (size_t i = 0; i < count; ++i, cmyk += 4, rgba += 4) {
    // Ink amounts; Adobe's files store them inverted (255 = no ink).
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted_) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgba[0] = static_cast<uint8_t>((c * k + 127) / 255);
    rgba[1] = static_cast<uint8_t>((m * k + 127) / 255);
    rgba[2] = static_cast<uint8_t>((y * k + 127) / 255);
    rgba[3] = 255;
  }
}

void GreyIccToSrgbChannels(const uint8_t* profile, size_t profile_size, uint8_t* rgba,
                           size_t count) {
  // The header's colour space field: 'GRAY'.
  if (profile == nullptr || profile_size < 128 || profile_size > UINT32_MAX ||
      std::memcmp(profile + 16, "GRAY", 4) != 0)
    return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile, static_cast<cmsUInt32Number>(profile_size));
  if (source == nullptr) return;
  uint8_t table[256 * 3];
  if (GreyLevelsInSrgb(source, table)) {
    for (size_t i = 0; i < count; ++i, rgba += 4) {
      rgba[0] = table[rgba[0] * 3];
      rgba[1] = table[rgba[1] * 3 + 1];
      rgba[2] = table[rgba[2] * 3 + 2];
    }
  }
  cmsCloseProfile(source);
}

}  // namespace host
