#ifndef PRINTING_DEVICE_OUTPUT_H
#define PRINTING_DEVICE_OUTPUT_H

#include "platform/exec_types.h"

// Writes `length` bytes at `data`, unchanged and in one CMD_WRITE, to unit
// `unit` of the exec device named `device_name`, and waits until the device
// has completed the write. 1 when the unit opened and took the whole write
// without an error, 0 otherwise (also for no data). Whatever the result,
// nothing stays open or allocated.
LONG WriteToDevice(const UBYTE* data, ULONG length, CONST_STRPTR device_name, LONG unit);

#endif
