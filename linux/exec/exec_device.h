// An exec device on Linux. A device registered by name is what OpenDevice
// finds; its name never becomes a path.
#ifndef LINUX_EXEC_EXEC_DEVICE_H
#define LINUX_EXEC_EXEC_DEVICE_H

#include <string>

#include "platform/exec.h"

namespace exec_layer {

class ExecDevice {
 public:
  virtual ~ExecDevice() = default;

  // The name scripts open it by, e.g. "spool.device".
  virtual const char* Name() const = 0;

  // Opens `unit` for `request`: 0, or a nonzero error code (IOERR_OPENFAIL
  // or the device's own). The device may keep per-open state in io_Unit.
  virtual BYTE Open(ULONG unit, IOStdReq* request, ULONG flags) noexcept = 0;

  // Closes what Open opened on `request`.
  virtual void Close(IOStdReq* request) noexcept = 0;

  // Carries out the request and completes it before returning: sets
  // io_Error (0 for success) and io_Actual.
  virtual void BeginIO(IOStdReq* request) noexcept = 0;
};

// Devices by exact name. The device must outlive its registration.
// Registering a name again replaces the earlier device.
void AddDevice(ExecDevice* device);
void RemoveDevice(const std::string& name);

}  // namespace exec_layer

#endif
