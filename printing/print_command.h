#ifndef PRINTING_PRINT_COMMAND_H
#define PRINTING_PRINT_COMMAND_H

#include "platform/host.h"

// The handler of the script command Print(pixels, width, height, device,
// unit). The script receives 1 when the picture was printed and 0 when not;
// the host receives 1 or PrinterErrorCode. Without a kept service table it
// touches nothing and returns PrinterErrorCode.
// All five arguments are fetched before anything is drawn or opened: the
// host learns of a missing or wrong-typed argument only through its fetch
// and then ends the call in an argument error, so a print must not begin
// before the last fetch (the unit's) has been made. The host sees the same
// calls for every print: five fetches, then one push.
LONG PrintCommand(ScriptState* state);

// A script number as a 32-bit integer: the fraction dropped, out-of-range
// values clamped to the nearest end, NaN taken as the lowest value.
LONG ScriptNumberToInteger(double number);

#endif
