// exec: the records the plugin exchanges with exec.library and the table of
// exec functions behind SysBase. Records of the target are packed to 2 bytes,
// as the system lays them out; where pointers are wider than 32 bits (this
// machine) they keep their natural layout instead.
#ifndef PLATFORM_EXEC_H
#define PLATFORM_EXEC_H

#include "platform/exec_types.h"

#if PLATFORM_POINTERS_ARE_32_BITS
#pragma pack(push, 2)
#endif

struct Node {
  Node* ln_Succ;
  Node* ln_Pred;
  UBYTE ln_Type;
  BYTE ln_Pri;
  CONST_STRPTR ln_Name;
};

// A library's base starts with this record; a library adds its own fields,
// or its function table, after it.
struct Library {
  Node lib_Node;  // lib_Node.ln_Name is the library's name
  UWORD lib_Version;
  UWORD lib_Revision;
  UWORD lib_OpenCnt;
};

struct MsgPort {
  Node mp_Node;
  UBYTE mp_Flags;
  UBYTE mp_SigBit;
  APTR mp_SigTask;
};

struct Message {
  Node mn_Node;
  MsgPort* mn_ReplyPort;
  UWORD mn_Length;
};

struct Device;  // a device's base: the device's own
struct Unit;    // a device unit: the device's own

struct IORequest {
  Message io_Message;
  Device* io_Device;  // set by OpenDevice
  Unit* io_Unit;      // set by OpenDevice
  UWORD io_Command;
  UBYTE io_Flags;
  BYTE io_Error;  // outcome of the last command, 0 for success
};

struct IOStdReq {
  Message io_Message;
  Device* io_Device;
  Unit* io_Unit;
  UWORD io_Command;
  UBYTE io_Flags;
  BYTE io_Error;
  ULONG io_Actual;  // bytes the device transferred
  ULONG io_Length;  // bytes asked for
  APTR io_Data;
  ULONG io_Offset;
};

// printer.device takes requests the size of its largest one (the raster dump
// request); a write uses the IOStdReq part, and the rest is the device's.
struct PrinterIORequest {
  IOStdReq pr_Std;
  UBYTE pr_DeviceOwn[14];
};

#if PLATFORM_POINTERS_ARE_32_BITS
#pragma pack(pop)
PLATFORM_STATIC_ASSERT(sizeof(Node) == 14);
PLATFORM_STATIC_ASSERT(sizeof(Message) == 20);
PLATFORM_STATIC_ASSERT(sizeof(IORequest) == 32);
PLATFORM_STATIC_ASSERT(sizeof(IOStdReq) == 48);
PLATFORM_STATIC_ASSERT(offsetof(IOStdReq, io_Command) == 28);
PLATFORM_STATIC_ASSERT(offsetof(IOStdReq, io_Error) == 31);
PLATFORM_STATIC_ASSERT(offsetof(IOStdReq, io_Length) == 36);
PLATFORM_STATIC_ASSERT(offsetof(IOStdReq, io_Data) == 40);
PLATFORM_STATIC_ASSERT(sizeof(PrinterIORequest) == 62);
#endif

// Commands every device knows.
enum : UWORD { CMD_INVALID = 0, CMD_RESET = 1, CMD_READ = 2, CMD_WRITE = 3 };

// Error codes in io_Error and from OpenDevice (signed 8-bit).
enum : BYTE {
  IOERR_OPENFAIL = -1,   // the device or unit could not be opened
  IOERR_ABORTED = -2,    // the request was aborted
  IOERR_NOCMD = -3,      // the device does not know the command
  IOERR_BADLENGTH = -4,  // the length is not valid for the command
  IOERR_BADADDRESS = -5,
  IOERR_UNITBUSY = -6,
  IOERR_SELFTEST = -7,
};

// AllocVec flags.
enum : ULONG { MEMF_ANY = 0, MEMF_PUBLIC = 1u << 0, MEMF_CLEAR = 1u << 16 };

// exec.library's base: its library record, then its functions. Every function
// is safe to call from the thread that runs a plugin command.
struct ExecBase {
  Library LibNode;

  // The base of the library `name` in version `version` or newer, or null.
  // Each successful open is matched by one CloseLibrary.
  Library* (*OpenLibrary)(CONST_STRPTR name, ULONG version);
  void (*CloseLibrary)(Library* library);  // null is not allowed

  // A block of `size` bytes, zeroed when `flags` has MEMF_CLEAR, or null.
  // FreeVec takes such a block, or null (which does nothing).
  APTR (*AllocVec)(ULONG size, ULONG flags);
  void (*FreeVec)(APTR block);

  // A private, unnamed reply port of priority 0, or null.
  MsgPort* (*CreateMsgPort)(void);
  void (*DeleteMsgPort)(MsgPort* port);  // null does nothing

  // A cleared request block of `size` bytes (at least an IORequest) whose
  // replies go to `port`, or null. DeleteIORequest takes such a block, or null.
  IORequest* (*CreateIORequest)(MsgPort* port, ULONG size);
  void (*DeleteIORequest)(IORequest* request);

  // Opens unit `unit` of the device named exactly `name` on `request`:
  // 0 when open (io_Device and io_Unit are then set), another code when not.
  BYTE (*OpenDevice)(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags);
  // Closes what OpenDevice opened on `request`; the request must be idle.
  void (*CloseDevice)(IORequest* request);
  // Sends `request` to its device and returns once the device has completed
  // it; the result is io_Error.
  BYTE (*DoIO)(IORequest* request);
};

#endif
