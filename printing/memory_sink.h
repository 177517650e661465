#ifndef PRINTING_MEMORY_SINK_H
#define PRINTING_MEMORY_SINK_H

#include "platform/cairo.h"
#include "platform/exec_types.h"

// Where a document grows while cairo writes it: Buffer[0 .. Length-1] is what
// cairo has written so far, in order. Length never exceeds Capacity.
struct MemorySink {
  UBYTE* Buffer;
  ULONG Length;
  ULONG Capacity;  // the size of Buffer, fixed when the sink is made
  ULONG Refused;   // writes refused so far; the document is whole only at 0
};

// cairo's write callback over a MemorySink (the closure). Appends the bytes;
// a write that does not fit in whole changes nothing, is counted in Refused
// and fails. cairo 1.16 does not carry every failed write into the surface's
// status (a refused write of the trailer leaves it at success), so Refused,
// not cairo, tells whether the document arrived whole.
cairo_status_t SinkWrite(void* closure, const unsigned char* data, unsigned int length);

#endif
