/*
 * Hands exec one instance each of the spool and discard devices, and of the printer device when
 * PRINTER_CUPS is defined. Function-local statics keep their addresses valid after registration,
 * which the registry relies on because it stores pointers.
 */
#include "linux/devices/standard_devices.h"

#if defined(PRINTER_CUPS)
#include "linux/devices/printer_device.h"
#endif
#include "linux/devices/spool_device.h"
#include "linux/exec/exec_device.h"

namespace devices {
namespace {

SpoolDevice& StandardSpoolDevice() {
  static SpoolDevice device;
  return device;
}

#if defined(PRINTER_CUPS)
PrinterDevice& StandardPrinterDevice() {
  static PrinterDevice device;
  return device;
}
#endif

}  // namespace

DiscardDevice& StandardDiscardDevice() {
  static DiscardDevice device;
  return device;
}

void AddStandardDevices() {
  exec_layer::AddDevice(&StandardSpoolDevice());
  exec_layer::AddDevice(&StandardDiscardDevice());
#if defined(PRINTER_CUPS)
  exec_layer::AddDevice(&StandardPrinterDevice());
#endif
}

}  // namespace devices
