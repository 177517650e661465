/*
 * Clears the globals by plain assignment; whatever they pointed to is neither closed nor freed
 * here.
 */
#include "tests/support/plugin_globals.h"

#include "frame/plugin_state.h"
#include "platform/exec_location.h"

namespace test_support {

void ResetPluginGlobals() {
  SysBase = nullptr;
  DOSBase = nullptr;
  UtilityBase = nullptr;
  LocaleBase = nullptr;
  CairoBase = nullptr;
  KeptHostServices = nullptr;
  PrinterErrorCode = 0;
  AbsExecBase = nullptr;
}

}  // namespace test_support
