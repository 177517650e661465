#include "linux/devices/spool_device.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "linux/devices/spool_location.h"

namespace devices {
namespace {

constexpr const char* kName = "spool.device";

// What one Open keeps in io_Unit: the folder is fixed when the unit is
// opened, so a later change of KESTOVAR_SPOOL does not move a request.
struct SpoolUnit {
  std::string folder;
};

SpoolUnit* UnitOf(IOStdReq* request) {
  return reinterpret_cast<SpoolUnit*>(request->io_Unit);
}

// One write per line, so that lines of processes sharing stderr never mix.
void Report(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

SpoolDevice::SpoolDevice() : write_(&::write) {}

SpoolDevice::SpoolDevice(WriteFunction write) : write_(std::move(write)) {}

const char* SpoolDevice::Name() const {
  return kName;
}

BYTE SpoolDevice::Open(ULONG unit, IOStdReq* request, ULONG /*flags*/) noexcept {
  try {
    const std::string root = SpoolRoot();
    if (root.empty()) {
      Report(std::string(kName) + ": cannot find the working directory for the spool\n");
      return IOERR_OPENFAIL;
    }
    const std::string folder = (root == "/" ? "" : root) + "/" + UnitFolderName(unit);
    const int error = PrepareFolder(folder);
    if (error != 0) {
      Report(std::string(kName) + ": cannot use " + folder + ": " + std::strerror(error) + "\n");
      return IOERR_OPENFAIL;
    }
    request->io_Unit = reinterpret_cast<Unit*>(new SpoolUnit{folder});
    return 0;
  } catch (...) {
    return IOERR_OPENFAIL;
  }
}

void SpoolDevice::Close(IOStdReq* request) noexcept {
  delete UnitOf(request);
  request->io_Unit = nullptr;
}

void SpoolDevice::BeginIO(IOStdReq* request) noexcept {
  request->io_Actual = 0;
  if (request->io_Command != CMD_WRITE) {
    request->io_Error = IOERR_NOCMD;
    return;
  }
  try {
    Write(request);
  } catch (...) {
    request->io_Error = kStoreFailed;
  }
}

void SpoolDevice::Write(IOStdReq* request) const {
  const SpoolUnit* unit = UnitOf(request);
  if (unit == nullptr) {
    request->io_Error = IOERR_OPENFAIL;
    return;
  }
  if (request->io_Length == 0) {
    request->io_Error = 0;
    return;
  }
  if (request->io_Data == nullptr) {
    request->io_Error = IOERR_BADADDRESS;
    return;
  }
  const StoredJob job = StoreJobFile(unit->folder, request->io_Data, request->io_Length, write_);
  if (job.error != 0) {
    Report(std::string(kName) + ": could not store a document in " + unit->folder + ": " +
           std::strerror(job.error) + "\n");
    request->io_Error = kStoreFailed;
    return;
  }
  Report(std::string(kName) + ": stored " + job.path + " (" + std::to_string(request->io_Length) +
         " bytes)\n");
  request->io_Actual = request->io_Length;
  request->io_Error = 0;
}

}  // namespace devices
