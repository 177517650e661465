#include "linux/devices/standard_devices.h"

#include "linux/devices/printer_device.h"
#include "linux/devices/spool_device.h"
#include "linux/exec/exec_device.h"

namespace devices {
namespace {

SpoolDevice& StandardSpoolDevice() {
  static SpoolDevice device;
  return device;
}

PrinterDevice& StandardPrinterDevice() {
  static PrinterDevice device;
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
  exec_layer::AddDevice(&StandardPrinterDevice());
}

}  // namespace devices
