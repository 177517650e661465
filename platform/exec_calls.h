// The plugin's calls of exec: each goes through SysBase, the exec base the
// plugin keeps. On the target the system's own call glue stands here.
#ifndef PLATFORM_EXEC_CALLS_H
#define PLATFORM_EXEC_CALLS_H

#include "platform/exec.h"

extern "C" ExecBase* SysBase;

inline Library* OpenLibrary(CONST_STRPTR name, ULONG version) {
  return SysBase->OpenLibrary(name, version);
}
inline void CloseLibrary(Library* library) {
  SysBase->CloseLibrary(library);
}
inline APTR AllocVec(ULONG size, ULONG flags) {
  return SysBase->AllocVec(size, flags);
}
inline void FreeVec(APTR block) {
  SysBase->FreeVec(block);
}
inline MsgPort* CreateMsgPort() {
  return SysBase->CreateMsgPort();
}
inline void DeleteMsgPort(MsgPort* port) {
  SysBase->DeleteMsgPort(port);
}
inline IORequest* CreateIORequest(MsgPort* port, ULONG size) {
  return SysBase->CreateIORequest(port, size);
}
inline void DeleteIORequest(IORequest* request) {
  SysBase->DeleteIORequest(request);
}
inline BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
  return SysBase->OpenDevice(name, unit, request, flags);
}
inline void CloseDevice(IORequest* request) {
  SysBase->CloseDevice(request);
}
inline BYTE DoIO(IORequest* request) {
  return SysBase->DoIO(request);
}

#endif
