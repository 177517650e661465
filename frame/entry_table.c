/* The plugin's own list of entry points, searched by FindEntry; the host
   never sees the list itself. It is written in C because there the addresses
   of functions of any type are constant data: the table needs no code to be
   set up before the host calls FindEntry. */
#include "frame/entry_points.h"

struct EntryRecord {
  CONST_STRPTR Name;
  PluginFunction Function;
};

static const struct EntryRecord EntryTable[] = {
    {PLUGIN_ENTRY_INIT_PLUGIN, (PluginFunction)&InitPlugin},
    {PLUGIN_ENTRY_CLOSE_PLUGIN, (PluginFunction)&ClosePlugin},
    {PLUGIN_ENTRY_GET_BASE_TABLE, (PluginFunction)&GetBaseTable},
    {PLUGIN_ENTRY_GET_COMMANDS, (PluginFunction)&GetCommands},
    {PLUGIN_ENTRY_GET_CONSTANTS, (PluginFunction)&GetConstants},
    {PLUGIN_ENTRY_INIT_LIBRARY, (PluginFunction)&InitLibrary},
    {PLUGIN_ENTRY_FREE_LIBRARY, (PluginFunction)&FreeLibrary},
    {NULL, NULL},
};

/* Byte for byte, as unsigned values, up to and including the first NUL. */
static int SameText(CONST_STRPTR a, CONST_STRPTR b) {
  const UBYTE* x = (const UBYTE*)a;
  const UBYTE* y = (const UBYTE*)b;
  for (;; ++x, ++y) {
    if (*x != *y) return 0;
    if (*x == 0) return 1;
  }
}

PluginFunction FindEntry(CONST_STRPTR name) {
  const struct EntryRecord* record;
  if (name == NULL) return NULL;
  for (record = EntryTable; record->Name != NULL; ++record) {
    if (SameText(name, record->Name)) return record->Function;
  }
  return NULL;
}
