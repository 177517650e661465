// kestovar: runs a Lua script with the plugins that extend it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "linux/host/command_line.h"
#include "linux/host/host_services.h"
#include "linux/host/script_session.h"
#include "linux/libraries/standard_libraries.h"
#include "linux/plugin_loading/plugin_loader.h"
#include "linux/plugin_loading/plugin_search.h"

namespace {

// Returns the process's exit code. The order matters: options, then what plugins may open, then
// the plugins, then the script.
int Run(int argc, char** argv) {
  host::CommandLine line;
  std::string error;
  if (!host::ParseCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "kestovar: %s\n%s", error.c_str(), host::kUsage);
    return host::kExitHostError;
  }
  if (line.help || line.version) {
    // Help wins when both are asked for; the version's temporary string lives until fputs has
    // returned.
    std::fputs(line.help ? host::kHelp : host::VersionLine().c_str(), stdout);
    return host::kExitSuccess;
  }

  // Everything a plugin may open must exist before the first InitPlugin.
  exec_layer::AddStandardLibraries();
  devices::AddStandardDevices();
  exec_layer::PublishAbsExecBase();

  host::PluginSet plugins(host::Services());
  // Files named on the command line replace the search, they do not add to it.
  const std::vector<std::string> files =
      line.plugin_files.empty() ? host::FindPluginFiles() : line.plugin_files;
  // Finding none only prints a message: the session still runs.
  if (files.empty()) std::fprintf(stderr, "kestovar: %s\n", host::NoPluginFilesMessage().c_str());
  for (const std::string& file : files) {
    // The first plugin that fails ends the run before the script starts.
    if (!plugins.Load(file, &error)) {
      std::fprintf(stderr, "kestovar: %s\n", error.c_str());
      return host::kExitHostError;
    }
  }
  return host::RunSession(&plugins, line, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // Catching here makes sure Run's locals are destroyed, the plugin set among them.
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kestovar: %s\n", failure.what());
    return host::kExitHostError;
  }
}
