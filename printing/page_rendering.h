#ifndef PRINTING_PAGE_RENDERING_H
#define PRINTING_PAGE_RENDERING_H

#include "platform/exec_types.h"

// The largest side, in pixels, that cairo's image surfaces take.
#define PICTURE_MAX_SIDE 32767

// Room for what a one-page document carries besides the picture's data
// (header, page and image objects, cross-reference table, trailer). cairo's
// one-page PDF of a small picture takes about 1.2 to 1.5 KB of it.
#define DOCUMENT_FIXED_ROOM (16u * 1024u)

// The room for the document of a picture of `pixels` pixels: five bytes a
// pixel and the fixed room, which cairo's PDF of any picture stays within.
#define DOCUMENT_ROOM_FOR(pixels) (uint64_t{pixels} * 5u + DOCUMENT_FIXED_ROOM)

// Has cairo draw the picture (`width` x `height` pixels of A, R, G, B bytes,
// premultiplied, rows top down, at `picture`, of which `picture_bytes` may be
// read) at one point a pixel onto the single page of a PDF document built in
// memory, then writes the document to unit `unit` of the device named
// `device_name`. 1 when the document was complete and the device took it, 0
// otherwise. Sizes it cannot print give 0 before anything is allocated.
LONG PrintPicture(const UBYTE* picture, ULONG picture_bytes, LONG width, LONG height,
                  CONST_STRPTR device_name, LONG unit);

#endif
