// An exec device that keeps every document written to it, so that a test can
// look at exactly what a print delivered. It can be told to refuse opens or
// to fail writes, and records the order of Open, BeginIO and Close. It is
// registered under its name for as long as it lives.
#ifndef TESTS_SUPPORT_CAPTURE_DEVICE_H
#define TESTS_SUPPORT_CAPTURE_DEVICE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "linux/exec/exec_device.h"

namespace test_support {

// One write the device received (taken or failed).
struct CapturedWrite {
  std::string bytes;  // the io_Length bytes at io_Data
  ULONG unit = 0;
  UWORD command = 0;
  ULONG length = 0;
  const void* data = nullptr;  // io_Data as the device saw it
  BYTE error = 0;              // the io_Error the device answered
};

// "Open(4294967295)", "BeginIO(3)", "Close" with their place in the
// process's order of events.
struct DeviceEvent {
  std::string text;
  uint64_t sequence = 0;
};

class CaptureDevice : public exec_layer::ExecDevice {
 public:
  static constexpr const char* kDefaultName = "capture.device";

  explicit CaptureDevice(std::string name = kDefaultName);
  ~CaptureDevice() override;
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  const char* Name() const override { return name_.c_str(); }
  BYTE Open(ULONG unit, IOStdReq* request, ULONG flags) noexcept override;
  void Close(IOStdReq* request) noexcept override;
  void BeginIO(IOStdReq* request) noexcept override;

  // Opens answer `code` (nonzero) instead of opening.
  void RefuseOpen(BYTE code) { refuse_open_code_ = code; }
  // Writes answer io_Error `error` (nonzero) and keep no document.
  void FailWrites(BYTE error) { write_error_ = error; }

  // The documents taken, in order.
  std::vector<CapturedWrite> Documents() const;
  // Every write received, failed ones too.
  std::vector<CapturedWrite> Writes() const;
  std::vector<DeviceEvent> Events() const;
  std::vector<std::string> EventTexts() const;
  // Units opened and not yet closed.
  size_t OpenCount() const;

 private:
  std::string name_;
  BYTE refuse_open_code_ = 0;
  BYTE write_error_ = 0;
  mutable std::mutex lock_;
  std::map<const IOStdReq*, ULONG> open_units_;
  std::vector<CapturedWrite> writes_;
  std::vector<DeviceEvent> events_;
};

}  // namespace test_support

#endif
