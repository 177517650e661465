// One run of the host: a Lua state with the standard libraries, the
// `picture` module and the loaded plugins, and then either the script or the
// listing of the plugins.
#ifndef LINUX_HOST_SCRIPT_SESSION_H
#define LINUX_HOST_SCRIPT_SESSION_H

#include "linux/host/command_line.h"
#include "linux/plugin_loading/plugin_loader.h"

namespace host {

// Exit codes of the host.
constexpr int kExitSuccess = 0;
constexpr int kExitScriptError = 1;  // the script failed (also a syntax error)
constexpr int kExitHostError = 2;    // usage, a plugin file, an unreadable script

// Runs what `line` asks for with `plugins` started; returns the exit code.
// `arg` is set as the standalone lua interpreter sets it: arg[0] the script,
// arg[1..] its arguments, negative indices the host and its options (all of
// them when statements run alone); the arguments are also the script's
// `...`. The -e statements run first, each a chunk named "(command line)";
// the first that fails ends the run (kExitScriptError). os.exit shuts the
// plugins down before the process ends.
int RunSession(PluginSet* plugins, const CommandLine& line, int argc, char** argv);

}  // namespace host

#endif
