#include "linux/devices/discard_device.h"

namespace devices {

// Counting cannot fail; were it to, the request would be aborted.
DiscardDevice::DiscardDevice() : DocumentDevice(IOERR_ABORTED) {}

const char* DiscardDevice::Name() const {
  return "discard.device";
}

std::unique_ptr<DiscardUnit> DiscardDevice::OpenUnit(ULONG /*unit*/) {
  return std::make_unique<DiscardUnit>();
}

BYTE DiscardDevice::WriteDocument(DiscardUnit& /*unit*/, const void* /*data*/, ULONG length) {
  documents_.fetch_add(1, std::memory_order_relaxed);
  bytes_.fetch_add(length, std::memory_order_relaxed);
  return 0;
}

DiscardDevice::Received DiscardDevice::Counts() const noexcept {
  Received received;
  received.documents = documents_.load(std::memory_order_relaxed);
  received.bytes = bytes_.load(std::memory_order_relaxed);
  return received;
}

}  // namespace devices
