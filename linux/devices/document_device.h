// What every device here shares: a unit takes whole documents, one per
// CMD_WRITE. A device says how a unit opens and what becomes of a document;
// this keeps the unit's state in io_Unit, lets no exception past exec,
// refuses other commands, takes a write of no bytes as no document and a
// document with no data as a bad address.
#ifndef LINUX_DEVICES_DOCUMENT_DEVICE_H
#define LINUX_DEVICES_DOCUMENT_DEVICE_H

#include <memory>
#include <string>

#include "linux/devices/report_line.h"
#include "linux/exec/exec_device.h"

namespace devices {

template <typename UnitState>
class DocumentDevice : public exec_layer::ExecDevice {
 public:
  BYTE Open(ULONG unit, IOStdReq* request, ULONG /*flags*/) noexcept final {
    try {
      std::unique_ptr<UnitState> state = OpenUnit(unit);
      if (state == nullptr) return IOERR_OPENFAIL;
      request->io_Unit = reinterpret_cast<Unit*>(state.release());
      return 0;
    } catch (...) {
      return IOERR_OPENFAIL;
    }
  }

  void Close(IOStdReq* request) noexcept final {
    delete StateOf(request);
    request->io_Unit = nullptr;
  }

  void BeginIO(IOStdReq* request) noexcept final {
    request->io_Actual = 0;
    request->io_Error = ServeRequest(request);
    if (request->io_Error == 0) request->io_Actual = request->io_Length;
  }

 protected:
  // `write_failed`: io_Error of a document that did not get where it goes.
  explicit DocumentDevice(BYTE write_failed) : write_failed_(write_failed) {}

  // The state of one Open of `unit`, or null when it cannot be opened (the
  // device has said why on stderr).
  virtual std::unique_ptr<UnitState> OpenUnit(ULONG unit) = 0;

  // Stores or sends the document data[0, length), length > 0: 0 when all of
  // it got there, else the device's error code.
  virtual BYTE WriteDocument(UnitState& unit, const void* data, ULONG length) = 0;

 private:
  static UnitState* StateOf(IOStdReq* request) {
    return reinterpret_cast<UnitState*>(request->io_Unit);
  }

  // Carries out `request`: its io_Error.
  BYTE ServeRequest(IOStdReq* request) noexcept {
    if (request->io_Command != CMD_WRITE) return IOERR_NOCMD;
    UnitState* state = StateOf(request);
    if (state == nullptr) return IOERR_OPENFAIL;
    if (request->io_Length == 0) return 0;
    if (request->io_Data == nullptr) return IOERR_BADADDRESS;
    try {
      return WriteDocument(*state, request->io_Data, request->io_Length);
    } catch (...) {
      return write_failed_;
    }
  }

  const BYTE write_failed_;
};

}  // namespace devices

#endif
