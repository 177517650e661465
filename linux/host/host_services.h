// The service tables handed to every plugin's InitPlugin.
#ifndef LINUX_HOST_HOST_SERVICES_H
#define LINUX_HOST_HOST_SERVICES_H

#include "platform/host.h"

namespace host {

// Entries a plugin may index: GeneralServices 0..15, ScriptServices 0..63.
constexpr int kGeneralServicesSize = 16;
constexpr int kScriptServicesSize = 64;

// The same table for every plugin, valid for the whole process. Entries the
// host does not provide print which entry was called and abort.
const HostServices* Services();

}  // namespace host

#endif
