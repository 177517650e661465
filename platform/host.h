// The Kestovar host's side of a plugin: the header by which the host finds a
// plugin file, the entry points it asks for by name, the records and tables
// it reads, and the service tables it hands over. Every contract is written
// beside its declaration.
#ifndef PLATFORM_HOST_H
#define PLATFORM_HOST_H

#include "platform/exec_types.h"

// Readable from C as well as C++: a plugin's tables of function addresses
// are written in C, where they are constant data with no code to set them up.

// A running script's interpreter state, the host's own. A command handler
// gets it and passes it back first in every ScriptServices call.
typedef struct ScriptState ScriptState;

// ---- Finding the plugin ----------------------------------------------------

// Any function of the plugin, as the lookup hands it out; the host casts it
// to the type that belongs to the entry point it asked for.
typedef void (*PluginFunction)(void);

// The lookup: the function of the entry point named exactly `name` (whole
// text, letter case counts), or null.
typedef PluginFunction (*FindEntryFunction)(CONST_STRPTR name);

// Carried in the plugin's read-only data on a 4-byte boundary. Nothing
// refers to it: the host scans the loaded file for the magic.
typedef struct PluginHeader PluginHeader;
struct PluginHeader {
  char Magic[8];  // "KESTOVAR", no NUL
  ULONG HeaderVersion;
  FindEntryFunction Lookup;
};

#define PLUGIN_MAGIC "KESTOVAR"  // only its first 8 bytes are the magic
#define PLUGIN_MAGIC_LENGTH 8
#define PLUGIN_HEADER_VERSION 1u

// ---- What the plugin describes and publishes -------------------------------

// The host's record that InitPlugin fills: all 14 words, nothing beyond.
// The plugin reads none of it. Texts point into the plugin's read-only data
// and stay valid while it is loaded; none of them is null.
typedef struct PluginInfo PluginInfo;
struct PluginInfo {
  ULONG InfoWord;             // PLUGIN_INFO_WORD; what it stands for is the host's
  ULONG Version;              // the plugin's version, as in its file's version text
  ULONG Revision;             // the plugin's revision, as in its file's version text
  ULONG SecondVersion;        // PLUGIN_INFO_SECOND_VERSION; what it stands for is the host's
  ULONG SecondRevision;       // PLUGIN_INFO_SECOND_REVISION; the host's, as SecondVersion
  CONST_STRPTR Name;          // the plugin's base table name, as GetBaseTable returns it
  CONST_STRPTR SecondName;    // a second copy of the name, a text of its own
  CONST_STRPTR Author;        // who wrote the plugin; not empty
  CONST_STRPTR Description;   // what the plugin does, in a few words
  CONST_STRPTR SecondAuthor;  // the same text as Author
  CONST_STRPTR ExtraText;     // further words for the user; may be empty, never null
  CONST_STRPTR Date;          // the plugin's date, day.month.year as in its version text
  ULONG Reserved1;            // zero
  ULONG Reserved2;            // zero
};

// The words of the record whose meaning is the host's: a plugin writes them
// as given here.
#define PLUGIN_INFO_WORD 2u
#define PLUGIN_INFO_SECOND_VERSION 9u
#define PLUGIN_INFO_SECOND_REVISION 0u

// A script command: its handler returns 1 for success or an error code the
// host gave back for a registered error text. Whatever the script receives
// as results, the handler has pushed. The host calls a handler on the
// thread that runs the calling script, only between InitPlugin and
// ClosePlugin, and never twice at once for one script; the handler makes its
// ScriptServices calls on that thread, before it returns. The plugin's
// global state is settled by then, so a handler reads it unlocked.
typedef LONG (*CommandHandler)(ScriptState* state);

// Command table: records ended by one whose two words are null.
typedef struct CommandEntry CommandEntry;
struct CommandEntry {
  CONST_STRPTR Name;
  CommandHandler Handler;
};

// Constants table: starts on an 8-byte boundary; records ended by one of
// all zero bytes.
typedef struct ConstantEntry ConstantEntry;
struct ConstantEntry {
  CONST_STRPTR Name;
  ULONG Reserved;  // zero
  double Value;
};

// ---- Entry points, looked up by name through the header ---------------------

#define PLUGIN_ENTRY_INIT_PLUGIN "InitPlugin"
#define PLUGIN_ENTRY_CLOSE_PLUGIN "ClosePlugin"
#define PLUGIN_ENTRY_GET_BASE_TABLE "GetBaseTable"
#define PLUGIN_ENTRY_GET_COMMANDS "GetCommands"
#define PLUGIN_ENTRY_GET_CONSTANTS "GetConstants"
#define PLUGIN_ENTRY_INIT_LIBRARY "InitLibrary"
#define PLUGIN_ENTRY_FREE_LIBRARY "FreeLibrary"

typedef struct HostServices HostServices;

// Fills `info`, keeps `services` (may be null) and registers the plugin's
// error texts; 1 when ready, 0 when start-up failed (then `info` is untouched).
typedef LONG (*InitPluginFunction)(PluginInfo* info, const HostServices* services);
// Closes what InitPlugin opened; called once, after the last command.
typedef void (*ClosePluginFunction)(void);
// The base table name; the same pointer on every call.
typedef CONST_STRPTR (*GetBaseTableFunction)(void);
// The command table; the same pointer on every call.
typedef const CommandEntry* (*GetCommandsFunction)(void);
// The constants table; the same pointer on every call.
typedef const ConstantEntry* (*GetConstantsFunction)(void);
// Called after InitPlugin; the result is the plugin's word to the host.
typedef LONG (*InitLibraryFunction)(void);
// Called before ClosePlugin.
typedef void (*FreeLibraryFunction)(void);

// ---- Services the host hands to InitPlugin ----------------------------------

// A service table is an array of function pointers; entry n is the (n+1)th.
// The host casts each entry to its own type, given below for the entries a
// plugin may call.
typedef void (*HostFunction)(void);

struct HostServices {
  const void* Reserved0[3];
  const HostFunction* GeneralServices;  // offset 12 on the target
  const void* Reserved1[6];
  const HostFunction* ScriptServices;  // offset 40 on the target
};

// GeneralServices entry 1: registers an error text; returns the code that
// stands for it, which a command handler returns to report that error.
#define GENERAL_REGISTER_ERROR_TEXT 1
typedef LONG (*RegisterErrorTextFunction)(CONST_STRPTR text);

// ScriptServices entry 21: the next result the calling script receives.
#define SCRIPT_PUSH_NUMBER 21
typedef void (*PushNumberFunction)(ScriptState* state, double value);

// ScriptServices entry 45: the bytes of string argument `index` (1 = first),
// one contiguous run valid until the handler returns. A text argument's bytes
// end with a NUL. When `length` is not null it receives the string's length
// in bytes, without that NUL. A missing argument, or one that is neither a
// string nor a number, gives null and a length of 0, and the call ends in
// an argument error once the handler returns.
#define SCRIPT_GET_STRING_ARGUMENT 45
typedef CONST_STRPTR (*GetStringArgumentFunction)(ScriptState* state, LONG index, ULONG* length);

// ScriptServices entry 47: number argument `index` (1 = first). A missing
// argument, or one that is not a number nor a string that reads as one,
// gives 0, and the call ends in an argument error once the handler returns.
#define SCRIPT_GET_NUMBER_ARGUMENT 47
typedef double (*GetNumberArgumentFunction)(ScriptState* state, LONG index);

#ifdef __cplusplus
// Entry `n` of a service table as the function type `F` it has.
template <typename F>
inline F HostServiceEntry(const HostFunction* table, int n) {
  return reinterpret_cast<F>(table[n]);
}
#endif

#if PLATFORM_POINTERS_ARE_32_BITS
PLATFORM_STATIC_ASSERT(sizeof(PluginHeader) == 16);
PLATFORM_STATIC_ASSERT(offsetof(PluginHeader, Lookup) == 12);
PLATFORM_STATIC_ASSERT(sizeof(PluginInfo) == 56);
PLATFORM_STATIC_ASSERT(offsetof(PluginInfo, Name) == 20);
PLATFORM_STATIC_ASSERT(offsetof(PluginInfo, Date) == 44);
PLATFORM_STATIC_ASSERT(offsetof(PluginInfo, Reserved2) == 52);
PLATFORM_STATIC_ASSERT(sizeof(CommandEntry) == 8);
PLATFORM_STATIC_ASSERT(sizeof(ConstantEntry) == 16);
PLATFORM_STATIC_ASSERT(offsetof(ConstantEntry, Value) == 8);
PLATFORM_STATIC_ASSERT(offsetof(HostServices, GeneralServices) == 12);
PLATFORM_STATIC_ASSERT(offsetof(HostServices, ScriptServices) == 40);
#endif

#endif
