/*
 * Defines the globals the plugin's files share, all constant-initialised, so no constructor runs.
 */
#include "frame/plugin_state.h"

extern "C" {
ExecBase* SysBase = nullptr;
Library* DOSBase = nullptr;
Library* UtilityBase = nullptr;
Library* LocaleBase = nullptr;
CairoLibrary* CairoBase = nullptr;
}

const HostServices* KeptHostServices = nullptr;
LONG PrinterErrorCode = 0;
