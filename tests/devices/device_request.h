// One I/O request on an exec device, made and sent through the exec base the
// way the plugin does it.
#ifndef TESTS_DEVICES_DEVICE_REQUEST_H
#define TESTS_DEVICES_DEVICE_REQUEST_H

#include <string>

#include "linux/exec/exec_layer.h"
#include "platform/exec.h"

class DeviceRequest {
 public:
  // Filled into io_Actual before each command, to see that the device set it.
  static constexpr ULONG kUntouched = 0xDEADBEEF;

  DeviceRequest()
      : port_(exec_layer::ProcessExecBase()->CreateMsgPort()),
        request_(exec_layer::ProcessExecBase()->CreateIORequest(port_, sizeof(PrinterIORequest))) {}
  ~DeviceRequest() {
    Close();
    exec_layer::ProcessExecBase()->DeleteIORequest(request_);
    exec_layer::ProcessExecBase()->DeleteMsgPort(port_);
  }
  DeviceRequest(const DeviceRequest&) = delete;
  DeviceRequest& operator=(const DeviceRequest&) = delete;

  BYTE Open(const char* device, ULONG unit) {
    const BYTE code = exec_layer::ProcessExecBase()->OpenDevice(device, unit, request_, 0);
    open_ = code == 0;
    return code;
  }

  BYTE Send(UWORD command, const std::string& data) {
    IOStdReq* std_request = Std();
    std_request->io_Command = command;
    std_request->io_Length = static_cast<ULONG>(data.size());
    std_request->io_Data = const_cast<char*>(data.data());
    std_request->io_Actual = kUntouched;
    return exec_layer::ProcessExecBase()->DoIO(request_);
  }
  BYTE Write(const std::string& document) { return Send(CMD_WRITE, document); }

  void Close() {
    if (open_) exec_layer::ProcessExecBase()->CloseDevice(request_);
    open_ = false;
  }

  IOStdReq* Std() { return reinterpret_cast<IOStdReq*>(request_); }

 private:
  MsgPort* port_;
  IORequest* request_;
  bool open_ = false;
};

// Opens `device` unit `unit`, writes `document` and closes it again, as one
// print does: the write's io_Error, or the open's code when it failed.
inline BYTE PrintOnce(const char* device, ULONG unit, const std::string& document) {
  DeviceRequest request;
  const BYTE opened = request.Open(device, unit);
  if (opened != 0) return opened;
  return request.Write(document);
}

#endif
