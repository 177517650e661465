// Byte copies without the C library, which the target does not give a
// plugin.
#ifndef PRINTING_BYTE_COPY_H
#define PRINTING_BYTE_COPY_H

#include "platform/exec_types.h"

inline void CopyBytes(UBYTE* to, const UBYTE* from, ULONG count) {
  for (ULONG i = 0; i < count; ++i) to[i] = from[i];
}

#endif
