// The orientation a camera records in an EXIF block (JPEG's APP1): how the
// stored pixels are to be turned to show the picture upright.
#ifndef LINUX_HOST_EXIF_ORIENTATION_H
#define LINUX_HOST_EXIF_ORIENTATION_H

#include <cstddef>
#include <cstdint>

namespace host {

// From the APP1 payload ("Exif\0\0" and a TIFF structure): 1 to 8, and 1
// when the block holds no usable orientation.
int ExifOrientation(const uint8_t* app1, size_t size);

// The same from the TIFF structure alone, as WebP's EXIF chunk holds it
// (a leading "Exif\0\0" is passed over).
int ExifTiffOrientation(const uint8_t* tiff, size_t size);

}  // namespace host

#endif
