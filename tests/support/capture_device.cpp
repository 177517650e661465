/*
 * Registers itself with the exec layer for its lifetime and logs the requests it gets. Open ties a
 * request to its unit, BeginIO looks the unit up and copies the data, and Close drops the tie. One
 * lock guards these records, and the readers hand out copies.
 */
#include "tests/support/capture_device.h"

#include "tests/support/event_sequence.h"

namespace test_support {

CaptureDevice::CaptureDevice(std::string name) : name_(std::move(name)) {
  // The name is already set here, so Name() can answer from the moment of registration.
  exec_layer::AddDevice(this);
}

CaptureDevice::~CaptureDevice() {
  exec_layer::RemoveDevice(name_);
}

BYTE CaptureDevice::Open(ULONG unit, IOStdReq* request, ULONG) noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back({"Open(" + std::to_string(unit) + ")", NextSequence()});
  // The event is logged first, so a refused open shows in Events() but not in OpenCount().
  if (refuse_open_code_ != 0) return refuse_open_code_;
  open_units_[request] = unit;
  return 0;
}

void CaptureDevice::Close(IOStdReq* request) noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back({"Close", NextSequence()});
  open_units_.erase(request);
}

void CaptureDevice::BeginIO(IOStdReq* request) noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back({"BeginIO(" + std::to_string(request->io_Command) + ")", NextSequence()});
  if (request->io_Command != CMD_WRITE) {
    request->io_Error = IOERR_NOCMD;
    request->io_Actual = 0;
    return;
  }
  CapturedWrite write;
  auto unit = open_units_.find(request);
  write.unit = unit == open_units_.end() ? 0 : unit->second;
  write.command = request->io_Command;
  write.length = request->io_Length;
  write.data = request->io_Data;
  if (request->io_Data != nullptr) {
    // Copied now, because the caller's buffer need not outlive the request.
    write.bytes.assign(static_cast<const char*>(request->io_Data), request->io_Length);
  }
  // The error is kept with each write, so a later FailWrites does not change which earlier writes
  // Documents() returns.
  write.error = write_error_;
  writes_.push_back(std::move(write));
  request->io_Error = write_error_;
  request->io_Actual = write_error_ == 0 ? request->io_Length : 0;
}

std::vector<CapturedWrite> CaptureDevice::Documents() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<CapturedWrite> taken;
  for (const CapturedWrite& write : writes_) {
    if (write.error == 0) taken.push_back(write);
  }
  return taken;
}

std::vector<CapturedWrite> CaptureDevice::Writes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return writes_;
}

std::vector<DeviceEvent> CaptureDevice::Events() const {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

std::vector<std::string> CaptureDevice::EventTexts() const {
  std::vector<std::string> texts;
  // Events() takes the lock itself; holding it here too would deadlock, as std::mutex is not
  // recursive.
  for (const DeviceEvent& event : Events()) texts.push_back(event.text);
  return texts;
}

size_t CaptureDevice::OpenCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return open_units_.size();
}

}  // namespace test_support
