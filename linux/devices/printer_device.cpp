#include "linux/devices/printer_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "linux/devices/cups_client.h"
#include "linux/devices/job_name.h"

namespace devices {
namespace {

constexpr const char* kName = "printer.device";

// What one Open keeps in io_Unit: the connection to the destination found
// then, so that a later change of the settings does not move a request.
struct PrinterUnit {
  LONG number = 0;
  CupsTarget target;
};

PrinterUnit* UnitOf(IOStdReq* request) {
  return reinterpret_cast<PrinterUnit*>(request->io_Unit);
}

std::string UnitPrefix(LONG number) {
  return std::string(kName) + ": unit " + std::to_string(number) + ": ";
}

// One write per line, so that lines of processes sharing stderr never mix.
void Report(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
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
    *why = std::string("KESTOVAR_PRINTER_BOUND=") + setting +
           " is not SECONDS or SECONDS,KIB_PER_SECOND (1-86400, 1-1048576)";
    return std::nullopt;
  }
  bounds.fixed = std::chrono::seconds(seconds);
  bounds.bytes_per_second = static_cast<std::size_t>(kib) * 1024;
  return bounds;
}

const char* PrinterDevice::Name() const {
  return kName;
}

BYTE PrinterDevice::Open(ULONG unit, IOStdReq* request, ULONG /*flags*/) noexcept {
  try {
    const LONG number = static_cast<LONG>(unit);
    const std::optional<std::string> destination = PrinterUnitDestination(unit);
    if (!destination) {
      Report(UnitPrefix(number) + "no destination set (" + PrinterUnitVariable(unit) + ")");
      return IOERR_OPENFAIL;
    }
    std::string why;
    std::optional<CupsBounds> bounds = PrinterBounds(&why);
    if (!bounds) {
      Report(UnitPrefix(number) + why);
      return IOERR_OPENFAIL;
    }
    bounds->on_busy = [number](const std::string& line) { Report(UnitPrefix(number) + line); };
    auto opened = std::make_unique<PrinterUnit>();
    opened->number = number;
    const CupsResult result = opened->target.Open(*destination, std::move(*bounds));
    if (!result.ok()) {
      Report(UnitPrefix(number) + result.error);
      return IOERR_OPENFAIL;
    }
    request->io_Unit = reinterpret_cast<Unit*>(opened.release());
    return 0;
  } catch (...) {
    return IOERR_OPENFAIL;
  }
}

void PrinterDevice::Close(IOStdReq* request) noexcept {
  delete UnitOf(request);
  request->io_Unit = nullptr;
}

void PrinterDevice::BeginIO(IOStdReq* request) noexcept {
  request->io_Actual = 0;
  if (request->io_Command != CMD_WRITE) {
    request->io_Error = IOERR_NOCMD;
    return;
  }
  try {
    PrinterUnit* unit = UnitOf(request);
    if (unit == nullptr) {
      request->io_Error = IOERR_OPENFAIL;
      return;
    }
    if (request->io_Length == 0) {  // nothing to print is no job
      request->io_Error = 0;
      return;
    }
    if (request->io_Data == nullptr) {
      request->io_Error = IOERR_BADADDRESS;
      return;
    }
    const CupsJobResult job = unit->target.Submit(request->io_Data, request->io_Length, JobName());
    if (!job.ok()) {
      Report(UnitPrefix(unit->number) + job.error);
      request->io_Error = kJobFailed;
      return;
    }
    if (unit->target.is_printer()) {
      Report(UnitPrefix(unit->number) + "job " + std::to_string(job.job_id) + " accepted by " +
             unit->target.peer());
    } else {
      Report(FormatRequestId(unit->target.name(), job.job_id));
    }
    if (unit->target.is_stopped()) {
      std::string line =
          UnitPrefix(unit->number) + "destination \"" + unit->target.name() + "\" is stopped";
      if (!unit->target.state_message().empty()) line += " (" + unit->target.state_message() + ")";
      Report(line + ": the job waits until it is started again");
    }
    request->io_Actual = request->io_Length;
    request->io_Error = 0;
  } catch (...) {
    request->io_Error = kJobFailed;
  }
}

}  // namespace devices
