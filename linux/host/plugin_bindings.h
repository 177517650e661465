// Publishing a started plugin to scripts: its base table as a global table
// of commands, each constant as a global number.
#ifndef LINUX_HOST_PLUGIN_BINDINGS_H
#define LINUX_HOST_PLUGIN_BINDINGS_H

#include <lua.h>

#include "platform/host.h"

namespace host {

// What is published of one plugin; the texts and tables are the plugin's.
struct PublishedPlugin {
  const char* file;
  CONST_STRPTR base_table;
  const CommandEntry* commands;    // may be null
  const ConstantEntry* constants;  // may be null
};

// Sets the global table (also package.loaded[base_table], so that require
// finds it and error messages can name "printer.Print") and the constants.
// Raises a Lua error when the name is already taken or a command record is
// incomplete: call it only where Lua errors are caught, from a frame that
// holds no C++ objects.
void PublishPlugin(lua_State* lua, const PublishedPlugin* plugin);

}  // namespace host

#endif
