/*
 * Matches the leading bytes against one format after another and hands the whole file to the first
 * reader that fits, whose answer is final: no other reader is tried if it fails.
 */
#include "linux/picture/picture_readers.h"

#include <cstring>

namespace host {

const char* ReadPicture(const uint8_t* data, size_t size, PictureCanvas* canvas) {
  if (size == 0) return "the file is empty";
  const auto starts = [&](const char* magic, size_t length) {
    // Size is tested first, so a file shorter than the signature is never read past its end.
    return size >= length && std::memcmp(data, magic, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return ReadPng(data, size, canvas);
  if (starts("\xff\xd8\xff", 3)) return ReadJpeg(data, size, canvas);
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ReadGif(data, size, canvas);
  if (starts("BM", 2)) return ReadBmp(data, size, canvas);
  // Classic and BigTIFF, either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return ReadTiff(data, size, canvas);
  // Bytes 4 to 7 hold the RIFF length, which varies, so they are skipped.
  if (size >= 12 && starts("RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0)
    return ReadWebp(data, size, canvas);
  if (LooksLikeHeif(data, size)) return ReadHeif(data, size, canvas);
  // Tried after the formats with signatures, since a guess from header values might claim their
  // files.
  if (LooksLikeTga(data, size)) return ReadTga(data, size, canvas);
  // A PNG whose signature was mangled in transfer (line ends changed).
  if (size >= 4 && std::memcmp(data + 1, "PNG", 3) == 0)
    return "the PNG file is damaged (its signature is wrong)";
  return "not a picture in a format this host reads (PNG, JPEG, GIF, BMP, TGA, TIFF, WebP, "
         "HEIF, AVIF)";
}

}  // namespace host
