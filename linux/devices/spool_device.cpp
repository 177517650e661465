#include "linux/devices/spool_device.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "linux/devices/spool_location.h"

namespace devices {
namespace {

constexpr const char* kName = "spool.device";

}  // namespace

SpoolDevice::SpoolDevice() : SpoolDevice(&::write) {}

SpoolDevice::SpoolDevice(WriteFunction write)
    : DocumentDevice(kStoreFailed), write_(std::move(write)) {}

const char* SpoolDevice::Name() const {
  return kName;
}

std::unique_ptr<SpoolUnit> SpoolDevice::OpenUnit(ULONG unit) {
  const std::string root = SpoolRoot();
  if (root.empty()) {
    ReportLine(std::string(kName) + ": cannot find the working directory for the spool");
    return nullptr;
  }
  auto state = std::make_unique<SpoolUnit>();
  std::string why;
  const std::string name = UnitFolderName(unit);
  const int error = OpenUnitFolder(root, name, &state->folder, &why);
  if (error != 0) {
    ReportLine(std::string(kName) + ": cannot use " + PathInRoot(root, name) + ": " +
               (why.empty() ? std::strerror(error) : why));
    return nullptr;
  }
  return state;
}

BYTE SpoolDevice::WriteDocument(SpoolUnit& unit, const void* data, ULONG length) {
  const StoredJob job = StoreJobFile(unit.folder, data, length, write_);
  if (job.error != 0) {
    ReportLine(std::string(kName) + ": could not store a document in " + unit.folder.Path() + ": " +
               (job.why.empty() ? std::strerror(job.error) : job.why));
    return kStoreFailed;
  }
  ReportLine(std::string(kName) + ": stored " + job.path + " (" + std::to_string(length) +
             " bytes)");
  return 0;
}

}  // namespace devices
