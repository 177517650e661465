// What the parts of the exec layer share: the live counts and the functions
// that make up the exec base.
#ifndef LINUX_EXEC_EXEC_INTERNAL_H
#define LINUX_EXEC_EXEC_INTERNAL_H

#include <atomic>
#include <cstddef>

#include "platform/exec.h"

namespace exec_layer::internal {

struct Counters {
  std::atomic<size_t> blocks{0};
  std::atomic<size_t> bytes{0};
  std::atomic<size_t> ports{0};
  std::atomic<size_t> requests{0};
  std::atomic<size_t> open_units{0};
  std::atomic<size_t> open_libraries{0};
  std::atomic<size_t> allocations{0};
};
Counters& Count();

Library* OpenLibrary(CONST_STRPTR name, ULONG version);
void CloseLibrary(Library* library);
APTR AllocVec(ULONG size, ULONG flags);
void FreeVec(APTR block);
MsgPort* CreateMsgPort();
void DeleteMsgPort(MsgPort* port);
IORequest* CreateIORequest(MsgPort* port, ULONG size);
void DeleteIORequest(IORequest* request);
BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags);
void CloseDevice(IORequest* request);
BYTE DoIO(IORequest* request);

}  // namespace exec_layer::internal

#endif
