// printer.device: prints each document written to it as one job, either on
// a queue of the print server that libcups's own settings name (CUPS_SERVER,
// client.conf) or straight on a printer named by its ipp:// or ipps:// URI.
// Unit 0 is the server's default destination, unit N the destination named
// by KESTOVAR_PRINTER_UNIT<N>; unit 0 takes KESTOVAR_PRINTER_UNIT0 too when
// it is set. A unit read as a signed 32-bit number below 0 opens nothing. KESTOVAR_PRINTER_BOUND
// ("SECONDS" or "SECONDS,KIB_PER_SECOND") bounds a whole open, and a whole
// write by SECONDS plus the document's size over KIB_PER_SECOND. The job
// options are those of printer_options.h. Nothing runs a shell or a
// command: a destination and the options only ever reach libcups.
#ifndef LINUX_DEVICES_PRINTER_DEVICE_H
#define LINUX_DEVICES_PRINTER_DEVICE_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "linux/devices/cups_client.h"
#include "linux/devices/document_device.h"
#include "linux/terminal/status_line.h"

namespace devices {

// What one Open keeps in io_Unit: the connection to the destination found
// then, so that a later change of the settings does not move a request.
struct PrinterUnit {
  LONG number = 0;
  CupsTarget target;
  // The status line of the document on its way, while one is sent.
  terminal::StatusWork* sending = nullptr;
  std::size_t sending_length = 0;
};

class PrinterDevice final : public DocumentDevice<PrinterUnit> {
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

  PrinterDevice();
  const char* Name() const override;

 private:
  // Connects and finds the unit's destination: the unit when it exists,
  // accepts jobs and takes the unit's options, else null with one line on
  // stderr saying why.
  std::unique_ptr<PrinterUnit> OpenUnit(ULONG unit) override;
  // Sends the document as one job named CurrentJobName() (job_name.h) and
  // puts the job's request id on stderr as lp does (for a printer by URI:
  // "job ID accepted by printer URI"). While it sends, a terminal shows
  // the bytes sent of the document's size (status_line.h).
  BYTE WriteDocument(PrinterUnit& unit, const void* data, ULONG length) override;
};

// "KESTOVAR_PRINTER_UNIT3"; "KESTOVAR_PRINTER_UNIT-1" for a unit that is
// refused before its setting is looked at.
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
