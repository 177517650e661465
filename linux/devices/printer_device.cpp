#include "linux/devices/printer_device.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "linux/devices/cups_client.h"
#include "linux/devices/job_name.h"
#include "linux/devices/printer_options.h"
#include "linux/terminal/shown_text.h"

namespace devices {
namespace {

constexpr const char* kName = "printer.device";

std::string UnitPrefix(LONG number) {
  return std::string(kName) + ": unit " + std::to_string(number) + ": ";
}

}  // namespace

std::string PrinterUnitVariable(ULONG unit) {
  return "KESTOVAR_PRINTER_UNIT" + std::to_string(static_cast<LONG>(unit));
}

std::optional<std::string> PrinterUnitDestination(ULONG unit) {
  const char* setting = std::getenv(PrinterUnitVariable(unit).c_str());
  if (setting != nullptr && setting[0] != '\0') return std::string(setting);
  if (unit == 0) return std::string();
  return std::nullopt;
}

std::optional<CupsBounds> PrinterBounds(std::string* why) {
  CupsBounds bounds;
  bounds.wait = PrinterDevice::kServerTimeout;
  bounds.fixed = std::chrono::seconds(PrinterDevice::kBoundSeconds);
  bounds.bytes_per_second = std::size_t{PrinterDevice::kBoundKibPerSecond} * 1024;
  const char* setting = std::getenv("KESTOVAR_PRINTER_BOUND");
  if (setting == nullptr || *setting == '\0') return bounds;
  // "SECONDS" or "SECONDS,KIB_PER_SECOND", whole numbers within reason.
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(setting, &end, 10);
  long kib = PrinterDevice::kBoundKibPerSecond;
  bool fine = end != setting && errno == 0 && seconds >= 1 && seconds <= 86400;
  if (fine && *end == ',') {
    const char* rate = end + 1;
    kib = std::strtol(rate, &end, 10);
    fine = end != rate && errno == 0 && kib >= 1 && kib <= 1024 * 1024;
  }
  if (!fine || *end != '\0') {
    *why = "KESTOVAR_PRINTER_BOUND=" + terminal::ShownText(setting) +
           " is not SECONDS or SECONDS,KIB_PER_SECOND (1-86400, 1-1048576)";
    return std::nullopt;
  }
  bounds.fixed = std::chrono::seconds(seconds);
  bounds.bytes_per_second = static_cast<std::size_t>(kib) * 1024;
  return bounds;
}

// A job that cannot be sent is a failed job; none is left behind.
PrinterDevice::PrinterDevice() : DocumentDevice(kJobFailed) {}

const char* PrinterDevice::Name() const {
  return kName;
}

std::unique_ptr<PrinterUnit> PrinterDevice::OpenUnit(ULONG unit) {
  const LONG number = static_cast<LONG>(unit);
  if (number < 0) {
    ReportLine(UnitPrefix(number) +
               "units are 0 or more (0 is the default destination, N is "
               "KESTOVAR_PRINTER_UNITN's)");
    return nullptr;
  }
  const std::optional<std::string> destination = PrinterUnitDestination(unit);
  if (!destination) {
    ReportLine(UnitPrefix(number) + "no destination set (" + PrinterUnitVariable(unit) + ")");
    return nullptr;
  }
  std::string why;
  std::optional<CupsBounds> bounds = PrinterBounds(&why);
  if (!bounds) {
    ReportLine(UnitPrefix(number) + why);
    return nullptr;
  }
  bounds->on_busy = [number](const std::string& line) { ReportLine(UnitPrefix(number) + line); };
  auto opened = std::make_unique<PrinterUnit>();
  opened->number = number;
  bounds->on_sent = [shown = opened.get()](std::size_t sent) {
    if (shown->sending != nullptr) shown->sending->SetBytes(sent, shown->sending_length);
  };
  const CupsResult result =
      opened->target.Open(*destination, std::move(*bounds), PrinterUnitOptions(unit));
  if (!result.ok()) {
    ReportLine(UnitPrefix(number) + result.error);
    return nullptr;
  }
  return opened;
}

BYTE PrinterDevice::WriteDocument(PrinterUnit& unit, const void* data, ULONG length) {
  CupsJobResult job;
  {
    terminal::StatusWork sending(UnitPrefix(unit.number) + "sending to " +
                                 terminal::ShownText(unit.target.name(), 60));
    sending.SetBytes(0, length);
    unit.sending = &sending;
    unit.sending_length = length;
    job = unit.target.Submit(data, length, CurrentJobName());
    unit.sending = nullptr;
  }
  if (!job.ok()) {
    ReportLine(UnitPrefix(unit.number) + job.error);
    return kJobFailed;
  }
  if (unit.target.is_printer()) {
    ReportLine(UnitPrefix(unit.number) + "job " + std::to_string(job.job_id) + " accepted by " +
               unit.target.peer());
  } else {
    ReportLine(FormatRequestId(unit.target.name(), job.job_id));
  }
  if (unit.target.is_stopped()) {
    std::string line =
        UnitPrefix(unit.number) + "destination \"" + unit.target.name() + "\" is stopped";
    if (!unit.target.state_message().empty()) line += " (" + unit.target.state_message() + ")";
    ReportLine(line + ": the job waits until it is started again");
  }
  return 0;
}

}  // namespace devices
