// The orientation a camera records in a picture's EXIF block (a JPEG's
// APP1, PNG's eXIf, WebP's EXIF chunk): how the stored pixels are to be
// turned to show the picture upright.
#ifndef LINUX_PICTURE_EXIF_ORIENTATION_H
#define LINUX_PICTURE_EXIF_ORIENTATION_H

#include <cstddef>
#include <cstdint>

namespace host {

// From the APP1 payload ("Exif\0\0" and a TIFF structure): 1 to 8, and 1
// when the block holds no usable orientation.
int ExifOrientation(const uint8_t* app1, size_t size);

// From a TIFF structure ("II*\0" or "MM\0*" and its first directory), as
// PNG's eXIf chunk and WebP's EXIF chunk hold it (a leading "Exif\0\0" is
// passed over): 1 to 8, and 1 when there is no usable one.
int TiffOrientation(const uint8_t* tiff, size_t size);

}  // namespace host

#endif
