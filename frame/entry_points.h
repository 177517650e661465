// The plugin's entry points, which the host reaches by name through
// FindEntry. Their contracts are the host's (platform/host.h).
#ifndef FRAME_ENTRY_POINTS_H
#define FRAME_ENTRY_POINTS_H

#include "platform/host.h"

#ifdef __cplusplus
extern "C" {
#endif
// The function of the entry point named exactly `name`, or null; a null name
// finds nothing.
PluginFunction FindEntry(CONST_STRPTR name);

LONG InitPlugin(PluginInfo* info, const HostServices* services);
void ClosePlugin(void);
CONST_STRPTR GetBaseTable(void);
const CommandEntry* GetCommands(void);
const ConstantEntry* GetConstants(void);
LONG InitLibrary(void);
void FreeLibrary(void);
#ifdef __cplusplus
}
#endif

#endif
