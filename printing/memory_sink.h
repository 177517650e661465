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
};

// cairo's write callback over a MemorySink (the closure). Appends the bytes;
// a write that does not fit in whole changes nothing and fails, so cairo
// marks the document as failed.
cairo_status_t SinkWrite(void* closure, const unsigned char* data, unsigned int length);

#endif
