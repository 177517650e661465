// spool.device: the default device scripts print to. Unit N keeps each
// document written to it as one file in <spool>/unit<N>/ (see
// spool_location.h and job_file.h) and says on stderr which file it stored.
#ifndef LINUX_DEVICES_SPOOL_DEVICE_H
#define LINUX_DEVICES_SPOOL_DEVICE_H

#include <memory>
#include <string>

#include "linux/devices/document_device.h"
#include "linux/devices/job_file.h"
#include "linux/devices/spool_location.h"

namespace devices {

// What one Open keeps: the folder, held open from when the unit is opened,
// so a later change of KESTOVAR_SPOOL, or a link put in its place, does not
// move a request.
struct SpoolUnit {
  UnitFolder folder;
};

class SpoolDevice final : public DocumentDevice<SpoolUnit> {
 public:
  // io_Error of a CMD_WRITE whose document could not be stored (disk full,
  // I/O error); no file is left behind.
  static constexpr BYTE kStoreFailed = 1;

  // Writes documents with write(2).
  SpoolDevice();
  // Writes documents through `write`, so that a test can make it fail.
  explicit SpoolDevice(WriteFunction write);

  const char* Name() const override;

 private:
  // Creates the unit's folder and opens it; the open fails when it cannot
  // be created or written, or is a symbolic link.
  std::unique_ptr<SpoolUnit> OpenUnit(ULONG unit) override;
  // Stores the document as one file.
  BYTE WriteDocument(SpoolUnit& unit, const void* data, ULONG length) override;

  WriteFunction write_;
};

}  // namespace devices

#endif
