// The plugin's global state: null or zero when the file is loaded, written
// only by InitPlugin, before any command can run, and only read afterwards.
#ifndef FRAME_PLUGIN_STATE_H
#define FRAME_PLUGIN_STATE_H

#include "platform/cairo_library.h"
#include "platform/exec.h"
#include "platform/host.h"

// The library bases. SysBase is a copy of the system's exec base; the other
// four are null where their library could not be opened.
extern "C" {
extern ExecBase* SysBase;
extern Library* DOSBase;
extern Library* UtilityBase;
extern Library* LocaleBase;
extern CairoLibrary* CairoBase;
}

// The host's service table as InitPlugin was handed it, or null.
extern const HostServices* KeptHostServices;

// The code the host returned for "No Printer!"; 0 until it was registered.
extern LONG PrinterErrorCode;

#endif
