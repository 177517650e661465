// The name print jobs carry on a print server: the running script's file
// name, set once by the host; "kestovar" until it is set.
#ifndef LINUX_DEVICES_JOB_NAME_H
#define LINUX_DEVICES_JOB_NAME_H

#include <string>

namespace devices {

// An empty name puts back the default. Safe to call from any thread.
void SetJobName(std::string name);
std::string JobName();

}  // namespace devices

#endif
