/*
 * Appends cairo's output to a fixed buffer, taking each write whole or not at all.
 */
#include "printing/memory_sink.h"

#include "printing/byte_copy.h"

cairo_status_t SinkWrite(void* closure, const unsigned char* data, unsigned int length) {
  MemorySink* sink = static_cast<MemorySink*>(closure);
  if (length == 0) return CAIRO_STATUS_SUCCESS;
  // Subtracting cannot wrap, since Length never exceeds Capacity; adding could.
  if (length > sink->Capacity - sink->Length) {
    ++sink->Refused;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  CopyBytes(sink->Buffer + sink->Length, data, length);
  sink->Length += length;
  return CAIRO_STATUS_SUCCESS;
}
