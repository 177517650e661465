// discard.device: takes every document on every unit and keeps only how
// many documents and bytes it was sent, for benchmarks and endurance runs.
#ifndef LINUX_DEVICES_DISCARD_DEVICE_H
#define LINUX_DEVICES_DISCARD_DEVICE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "linux/devices/document_device.h"

namespace devices {

// A unit of discard.device keeps nothing.
struct DiscardUnit {};

class DiscardDevice final : public DocumentDevice<DiscardUnit> {
 public:
  struct Received {
    uint64_t documents = 0;  // CMD_WRITEs of at least one byte
    uint64_t bytes = 0;
  };

  DiscardDevice();
  const char* Name() const override;

  // What it was sent since it was made; safe to read from any thread.
  Received Counts() const noexcept;

 private:
  // Every unit opens.
  std::unique_ptr<DiscardUnit> OpenUnit(ULONG unit) override;
  // Counts the document; it always arrives.
  BYTE WriteDocument(DiscardUnit& unit, const void* data, ULONG length) override;

  std::atomic<uint64_t> documents_{0};
  std::atomic<uint64_t> bytes_{0};
};

}  // namespace devices

#endif
