#include "printing/device_output.h"

#include "platform/exec_calls.h"

LONG WriteToDevice(const UBYTE* data, ULONG length, CONST_STRPTR device_name, LONG unit) {
  if (data == nullptr || length == 0) return 0;

  MsgPort* reply_port = CreateMsgPort();
  if (reply_port == nullptr) return 0;

  IORequest* request = CreateIORequest(reply_port, sizeof(PrinterIORequest));
  if (request == nullptr) {
    DeleteMsgPort(reply_port);
    return 0;
  }

  // Only 0 means open; the code is a signed byte, so -1 and 5 both fail.
  if (OpenDevice(device_name, static_cast<ULONG>(unit), request, 0) != 0) {
    DeleteIORequest(request);
    DeleteMsgPort(reply_port);
    return 0;
  }

  IOStdReq* write = reinterpret_cast<IOStdReq*>(request);
  write->io_Command = CMD_WRITE;
  write->io_Length = length;
  write->io_Data = const_cast<UBYTE*>(data);  // the device only reads it
  DoIO(request);
  // A write the device failed is a print that did not happen.
  LONG result = write->io_Error == 0 ? 1 : 0;

  CloseDevice(request);
  DeleteIORequest(request);
  DeleteMsgPort(reply_port);
  return result;
}
