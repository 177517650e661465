// The job options of printer.device's units, as lp's -o takes them:
// KESTOVAR_PRINTER_OPTIONS for every unit, then KESTOVAR_PRINTER_UNIT<N>_OPTIONS
// for unit N (N read as a signed 32-bit number), whose options replace
// those of the same name. They are read when a unit opens.
#ifndef LINUX_DEVICES_PRINTER_OPTIONS_H
#define LINUX_DEVICES_PRINTER_OPTIONS_H

#include <string>

#include "linux/devices/job_options.h"
#include "platform/exec.h"

namespace devices {

inline constexpr const char* kPrinterOptionsVariable = "KESTOVAR_PRINTER_OPTIONS";

// "KESTOVAR_PRINTER_UNIT3_OPTIONS", "KESTOVAR_PRINTER_UNIT-1_OPTIONS".
std::string PrinterUnitOptionsVariable(ULONG unit);

// The options both settings give `unit`, each knowing its setting.
JobOptions PrinterUnitOptions(ULONG unit);

}  // namespace devices

#endif
