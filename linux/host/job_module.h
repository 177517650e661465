// The host's own module `job`: the name of the print jobs a script makes.
//   job.Name(name) -> name
//       names the jobs the script prints from then on: the job-name and
//       document-name a print server or printer shows (lpstat, a queue's
//       page, a printer's panel). nil puts back the default, the script's
//       file name ("kestovar" for a script from standard input). Gives the
//       name in force after the call; job.Name() only gives it.
// A name that is neither a string nor nil, or is empty, is a Lua argument
// error. The name goes to the peer as an IPP name: valid UTF-8 (a bad byte
// becomes '?'), control characters as spaces, at most 255 bytes.
#ifndef LINUX_HOST_JOB_MODULE_H
#define LINUX_HOST_JOB_MODULE_H

#include <lua.h>

namespace host {

// Sets the global `job` (and package.loaded.job), its name `default_name`.
// May raise a Lua error (out of memory): call it where Lua errors are caught.
void OpenJobModule(lua_State* lua, const char* default_name);

// The name in force, as job.Name gives it; null before OpenJobModule. Valid
// while the script does not name its jobs again. Raises no Lua error.
const char* ScriptJobName(lua_State* lua);

}  // namespace host

#endif
