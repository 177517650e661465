// The devices by name, and opening, closing and using them. Requests
// complete synchronously: a device carries out each request within DoIO, on
// the caller's thread.
#include <string>

#include "linux/exec/exec_device.h"
#include "linux/exec/exec_internal.h"
#include "linux/exec/exec_layer.h"
#include "linux/exec/name_registry.h"
#include "linux/terminal/shown_text.h"
#include "linux/terminal/status_line.h"

namespace exec_layer {
namespace {

NameRegistry<ExecDevice>& Devices() {
  static NameRegistry<ExecDevice> devices;
  return devices;
}

ExecDevice* DeviceOf(IORequest* request) {
  return reinterpret_cast<ExecDevice*>(request->io_Device);
}

thread_local DeviceOpenRefusal* innermost_refusal = nullptr;

// Why an open fails, in one line above any status line. The name comes
// from the script, so it is shown escaped and cut. Called from a plugin:
// nothing may throw past here.
void SayNoDeviceNamed(const char* name) noexcept {
  try {
    terminal::WriteLine("OpenDevice: no device named '" + terminal::ShownText(name) +
                        "' (devices here: " + Devices().Names() + ")");
  } catch (...) {
    // Out of memory: the open fails unexplained.
  }
}

}  // namespace

DeviceOpenRefusal::DeviceOpenRefusal() noexcept : outer_(innermost_refusal) {
  innermost_refusal = this;
}

DeviceOpenRefusal::~DeviceOpenRefusal() {
  innermost_refusal = outer_;
}

void AddDevice(ExecDevice* device) {
  Devices().Add(device->Name(), device);
}

void RemoveDevice(const std::string& name) {
  Devices().Remove(name);
}

namespace internal {

BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
  if (name == nullptr || request == nullptr) return IOERR_OPENFAIL;
  if (innermost_refusal != nullptr && innermost_refusal->armed()) {
    request->io_Error = IOERR_OPENFAIL;
    return IOERR_OPENFAIL;
  }
  ExecDevice* device = Devices().Find(name);
  if (device == nullptr) SayNoDeviceNamed(name);
  if (device == nullptr || request->io_Message.mn_Length < sizeof(IOStdReq)) {
    request->io_Error = IOERR_OPENFAIL;
    return IOERR_OPENFAIL;
  }
  IOStdReq* std_request = reinterpret_cast<IOStdReq*>(request);
  const BYTE code = device->Open(unit, std_request, flags);
  request->io_Error = code;
  if (code != 0) {
    request->io_Device = nullptr;
    request->io_Unit = nullptr;
    return code;
  }
  request->io_Device = reinterpret_cast<Device*>(device);
  ++Count().open_units;
  return 0;
}

void CloseDevice(IORequest* request) {
  if (request == nullptr || request->io_Device == nullptr) return;
  DeviceOf(request)->Close(reinterpret_cast<IOStdReq*>(request));
  request->io_Device = nullptr;
  request->io_Unit = nullptr;
  --Count().open_units;
}

BYTE DoIO(IORequest* request) {
  if (request->io_Device == nullptr) {
    request->io_Error = IOERR_OPENFAIL;
    return request->io_Error;
  }
  request->io_Error = 0;
  DeviceOf(request)->BeginIO(reinterpret_cast<IOStdReq*>(request));
  return request->io_Error;
}

}  // namespace internal
}  // namespace exec_layer
