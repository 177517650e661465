/*
 * Carries one script call through to a print. The arguments come in through the host's function
 * table, the numbers are narrowed to 32 bits for PrintPicture, and its outcome goes back twice, as
 * a pushed number and as the return value.
 */
#include "printing/print_command.h"

#include "frame/plugin_state.h"
#include "printing/page_rendering.h"

LONG ScriptNumberToInteger(double number) {
  // Only NaN differs from itself; it would slip past both range tests into a cast that is
  // undefined for it. As a width it becomes negative, which PrintPicture refuses.
  if (number != number) return INT32_MIN;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<LONG>(number);
}

LONG PrintCommand(ScriptState* state) {
  const HostServices* host = KeptHostServices;
  if (host == nullptr) return PrinterErrorCode;
  const HostFunction* script = host->ScriptServices;
  auto get_string = HostServiceEntry<GetStringArgumentFunction>(script, SCRIPT_GET_STRING_ARGUMENT);
  auto get_number = HostServiceEntry<GetNumberArgumentFunction>(script, SCRIPT_GET_NUMBER_ARGUMENT);
  auto push_number = HostServiceEntry<PushNumberFunction>(script, SCRIPT_PUSH_NUMBER);

  ULONG picture_bytes = 0;
  CONST_STRPTR picture = get_string(state, 1, &picture_bytes);
  const double width = get_number(state, 2);
  const double height = get_number(state, 3);
  CONST_STRPTR device_name = get_string(state, 4, nullptr);
  const double unit = get_number(state, 5);

  const LONG printed = PrintPicture(reinterpret_cast<const UBYTE*>(picture), picture_bytes,
                                    ScriptNumberToInteger(width), ScriptNumberToInteger(height),
                                    device_name, ScriptNumberToInteger(unit));
  push_number(state, printed != 0 ? 1.0 : 0.0);
  return printed != 0 ? 1 : PrinterErrorCode;
}
