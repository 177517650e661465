// Where the system keeps the exec base for everyone to find. On the target
// it stands at the fixed address 4. Where a process cannot map that address
// (Linux), the host keeps it in the word AbsExecBase, which a plugin file
// takes from the host when it is loaded.
#ifndef PLATFORM_EXEC_LOCATION_H
#define PLATFORM_EXEC_LOCATION_H

#include "platform/exec.h"

#if defined(PLATFORM_EXEC_BASE_AT_ADDRESS_4)
inline ExecBase* ReadAbsExecBase() {
  ExecBase* volatile const* location = reinterpret_cast<ExecBase* volatile const*>(uintptr_t{4});
  return *location;
}
#else
extern "C" ExecBase* AbsExecBase;
inline ExecBase* ReadAbsExecBase() { return AbsExecBase; }
#endif

#endif
