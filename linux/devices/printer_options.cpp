#include "linux/devices/printer_options.h"

#include <cstdlib>

#include "linux/devices/printer_device.h"

namespace devices {

std::string PrinterUnitOptionsVariable(ULONG unit) {
  return PrinterUnitVariable(unit) + "_OPTIONS";
}

JobOptions PrinterUnitOptions(ULONG unit) {
  JobOptions options;
  if (const char* every = std::getenv(kPrinterOptionsVariable)) {
    options.Add(every, kPrinterOptionsVariable);
  }
  const std::string variable = PrinterUnitOptionsVariable(unit);
  if (const char* own = std::getenv(variable.c_str())) options.Add(own, variable);
  return options;
}

}  // namespace devices
