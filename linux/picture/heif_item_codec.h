// The codec of a HEIF file's primary picture, read from the file's own
// boxes (meta: pitm and iinf), for a refusal that names it when libheif
// cannot decode it.
#ifndef LINUX_PICTURE_HEIF_ITEM_CODEC_H
#define LINUX_PICTURE_HEIF_ITEM_CODEC_H

#include <cstddef>
#include <cstdint>

namespace host {

// "HEVC", "AV1", "VVC", "JPEG", ... as the primary item's type says; null
// when the boxes do not say (damaged, or a type of no known codec).
const char* HeifPrimaryCodec(const uint8_t* data, size_t size);

}  // namespace host

#endif
