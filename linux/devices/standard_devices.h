#ifndef LINUX_DEVICES_STANDARD_DEVICES_H
#define LINUX_DEVICES_STANDARD_DEVICES_H

namespace devices {

// Registers the devices a script may print to on this machine with exec.
// Called once by the host before any plugin is loaded.
void AddStandardDevices();

}  // namespace devices

#endif
