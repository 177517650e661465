// The error texts plugins register (GeneralServices entry 1) and the codes
// that stand for them. Codes start at 1000, far from a command's success
// value 1; every registration gets a code of its own.
#ifndef LINUX_HOST_ERROR_TEXTS_H
#define LINUX_HOST_ERROR_TEXTS_H

#include "platform/host.h"

namespace host {

// Keeps a copy of `text` (null counts as ""); 0 when memory ran out.
LONG RegisterErrorText(CONST_STRPTR text) noexcept;

// The text registered for `code`, or null when `code` stands for none. The
// pointer stays valid for the rest of the process.
const char* ErrorTextFor(LONG code) noexcept;

}  // namespace host

#endif
