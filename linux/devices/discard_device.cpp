#include "linux/devices/discard_device.h"

namespace devices {

const char* DiscardDevice::Name() const {
  return "discard.device";
}

BYTE DiscardDevice::Open(ULONG /*unit*/, IOStdReq* /*request*/, ULONG /*flags*/) noexcept {
  return 0;
}

void DiscardDevice::Close(IOStdReq* /*request*/) noexcept {}

void DiscardDevice::BeginIO(IOStdReq* request) noexcept {
  if (request->io_Command != CMD_WRITE) {
    request->io_Actual = 0;
    request->io_Error = IOERR_NOCMD;
    return;
  }
  if (request->io_Length > 0) {
    documents_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(request->io_Length, std::memory_order_relaxed);
  }
  request->io_Actual = request->io_Length;
  request->io_Error = 0;
}

DiscardDevice::Received DiscardDevice::Counts() const noexcept {
  Received received;
  received.documents = documents_.load(std::memory_order_relaxed);
  received.bytes = bytes_.load(std::memory_order_relaxed);
  return received;
}

}  // namespace devices
