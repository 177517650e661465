// printer.device: prints each document written to it as one job, either on
// a queue of the print server that libcups's own settings name (CUPS_SERVER,
// client.conf) or straight on a printer named by its ipp:// or ipps:// URI.
// Unit 0 is the server's default destination, unit N the destination named
// by KESTOVAR_PRINTER_UNIT<N> (N read as a signed 32-bit number); unit 0
// takes KESTOVAR_PRINTER_UNIT0 too when it is set. KESTOVAR_PRINTER_BOUND
// ("SECONDS" or "SECONDS,KIB_PER_SECOND") bounds a whole open, and a whole
// write by SECONDS plus the document's size over KIB_PER_SECOND. Nothing
// runs a shell or a command: a destination only ever reaches libcups.
#ifndef LINUX_DEVICES_PRINTER_DEVICE_H
#define LINUX_DEVICES_PRINTER_DEVICE_H

#include <chrono>
#include <optional>
#include <string>

#include "linux/devices/cups_client.h"
#include "linux/exec/exec_device.h"

namespace devices {

class PrinterDevice final : public exec_layer::ExecDevice {
 public:
  // io_Error of a CMD_WRITE that the server refused or failed; no job is
  // left behind.
  static constexpr BYTE kJobFailed = 1;
  // Bounds the connect and every wait for the peer, so a server or printer
  // that is gone or hangs cannot hold a script for long.
  static constexpr std::chrono::milliseconds kServerTimeout{4000};
  // The default KESTOVAR_PRINTER_BOUND.
  static constexpr int kBoundSeconds = 60;
  static constexpr int kBoundKibPerSecond = 256;

  const char* Name() const override;
  // Connects and finds the unit's destination: 0 when it exists and accepts
  // jobs, else IOERR_OPENFAIL with one line on stderr saying why.
  BYTE Open(ULONG unit, IOStdReq* request, ULONG flags) noexcept override;
  void Close(IOStdReq* request) noexcept override;
  // CMD_WRITE sends io_Data[0, io_Length) as one job named JobName() (none
  // when io_Length is 0) and puts the job's request id on stderr as lp does
  // (for a printer by URI: "job ID accepted by printer URI"); other commands
  // get IOERR_NOCMD.
  void BeginIO(IOStdReq* request) noexcept override;
};

// "KESTOVAR_PRINTER_UNIT3", "KESTOVAR_PRINTER_UNIT-1".
std::string PrinterUnitVariable(ULONG unit);

// The destination of `unit` from the environment: its setting, "" (the
// server's default) for unit 0 without one, nothing for another unit
// without one. An empty setting counts as none.
std::optional<std::string> PrinterUnitDestination(ULONG unit);

// The bounds KESTOVAR_PRINTER_BOUND sets (the defaults without it), or
// nothing with a line saying why when its value is not understood.
std::optional<CupsBounds> PrinterBounds(std::string* why);

}  // namespace devices

#endif
