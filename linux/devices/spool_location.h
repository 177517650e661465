// Where spool.device keeps the documents of a unit: <spool>/unit<N>/, with
// the spool root from KESTOVAR_SPOOL (default ./spool). The unit is the only
// part of the path that comes from a script, and it is a number.
#ifndef LINUX_DEVICES_SPOOL_LOCATION_H
#define LINUX_DEVICES_SPOOL_LOCATION_H

#include <string>

#include "platform/exec_types.h"

namespace devices {

// The spool root as an absolute path: KESTOVAR_SPOOL, or ./spool when it is
// unset or empty; a relative root is taken from the working directory.
// Empty when the working directory cannot be found.
std::string SpoolRoot();

// "unit0", "unit7", "unit-3": the unit read as a signed 32-bit number.
std::string UnitFolderName(ULONG unit);

// Creates `folder` and any missing parents (mode 0755) and checks that files
// can be made in it: 0, or the errno that says why not.
int PrepareFolder(const std::string& folder);

}  // namespace devices

#endif
