#include "linux/devices/standard_devices.h"

#include "linux/devices/spool_device.h"
#include "linux/exec/exec_device.h"

namespace devices {
namespace {

SpoolDevice& StandardSpoolDevice() {
  static SpoolDevice device;
  return device;
}

}  // namespace

DiscardDevice& StandardDiscardDevice() {
  static DiscardDevice device;
  return device;
}

void AddStandardDevices() {
  exec_layer::AddDevice(&StandardSpoolDevice());
  exec_layer::AddDevice(&StandardDiscardDevice());
}

}  // namespace devices
