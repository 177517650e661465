#ifndef LINUX_DEVICES_STANDARD_DEVICES_H
#define LINUX_DEVICES_STANDARD_DEVICES_H

#include "linux/devices/discard_device.h"

namespace devices {

// Registers the devices a script may print to on this machine with exec:
// spool.device (files), printer.device (a CUPS print server), discard.device.
// Called once by the host before any plugin is loaded.
void AddStandardDevices();

// The registered discard.device, for benchmarks and tests to read its counts.
DiscardDevice& StandardDiscardDevice();

}  // namespace devices

#endif
