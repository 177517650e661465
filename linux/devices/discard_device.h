// discard.device: takes every document on every unit and keeps only how
// many documents and bytes it was sent, for benchmarks and endurance runs.
#ifndef LINUX_DEVICES_DISCARD_DEVICE_H
#define LINUX_DEVICES_DISCARD_DEVICE_H

#include <atomic>
#include <cstdint>

#include "linux/exec/exec_device.h"

namespace devices {

class DiscardDevice final : public exec_layer::ExecDevice {
 public:
  struct Received {
    uint64_t documents = 0;  // CMD_WRITEs of at least one byte
    uint64_t bytes = 0;
  };

  const char* Name() const override;
  BYTE Open(ULONG unit, IOStdReq* request, ULONG flags) noexcept override;
  void Close(IOStdReq* request) noexcept override;
  // CMD_WRITE succeeds with io_Actual = io_Length; other commands get
  // IOERR_NOCMD.
  void BeginIO(IOStdReq* request) noexcept override;

  // What it was sent since it was made; safe to read from any thread.
  Received Counts() const noexcept;

 private:
  std::atomic<uint64_t> documents_{0};
  std::atomic<uint64_t> bytes_{0};
};

}  // namespace devices

#endif
