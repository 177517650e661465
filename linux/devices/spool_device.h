// spool.device: the default device scripts print to. Unit N keeps each
// document written to it as one file in <spool>/unit<N>/ (see
// spool_location.h and job_file.h) and says on stderr which file it stored.
#ifndef LINUX_DEVICES_SPOOL_DEVICE_H
#define LINUX_DEVICES_SPOOL_DEVICE_H

#include "linux/devices/job_file.h"
#include "linux/exec/exec_device.h"

namespace devices {

class SpoolDevice final : public exec_layer::ExecDevice {
 public:
  // io_Error of a CMD_WRITE whose document could not be stored (disk full,
  // I/O error); no file is left behind.
  static constexpr BYTE kStoreFailed = 1;

  // Writes documents with write(2).
  SpoolDevice();
  // Writes documents through `write`, so that a test can make it fail.
  explicit SpoolDevice(WriteFunction write);

  const char* Name() const override;
  // Creates the unit's folder: 0, or IOERR_OPENFAIL when it cannot be
  // created or written.
  BYTE Open(ULONG unit, IOStdReq* request, ULONG flags) noexcept override;
  void Close(IOStdReq* request) noexcept override;
  // CMD_WRITE stores io_Data[0, io_Length) as one document (none when
  // io_Length is 0); other commands get IOERR_NOCMD.
  void BeginIO(IOStdReq* request) noexcept override;

 private:
  void Write(IOStdReq* request) const;

  WriteFunction write_;
};

}  // namespace devices

#endif
