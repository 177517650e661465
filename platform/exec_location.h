// Where the system keeps the exec base for everyone to find. On the target
// it stands at the fixed address 4. Where a process cannot map that address
// (Linux), the host keeps it in the word AbsExecBase, which a plugin file
// takes from the host when it is loaded.
#ifndef PLATFORM_EXEC_LOCATION_H
#define PLATFORM_EXEC_LOCATION_H

#include "platform/exec.h"

#if defined(PLATFORM_EXEC_BASE_AT_ADDRESS_4)
inline ExecBase* ReadAbsExecBase() {
  // The compiler must not see the constant address: it would take the read
  // for one past the end of an empty object.
  uintptr_t address = 4;
  __asm__("" : "+r"(address));
  return *reinterpret_cast<ExecBase* volatile const*>(address);
}
#else
extern "C" ExecBase* AbsExecBase;
inline ExecBase* ReadAbsExecBase() {
  return AbsExecBase;
}
#endif

#endif
