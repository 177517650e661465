// The host's side of one command call: what a handler's ScriptServices calls
// work on. Nothing in it may raise a Lua error while the handler runs; what
// went wrong is recorded here and raised once the handler has returned.
#ifndef LINUX_HOST_SCRIPT_STATE_H
#define LINUX_HOST_SCRIPT_STATE_H

#include <lua.h>

#include "linux/exec/exec_layer.h"
#include "platform/host.h"

struct ScriptState {
  lua_State* lua;
  int argument_count;  // the call's arguments are stack slots 1..argument_count
  int pushed;          // results pushed so far, above the arguments
  bool results_lost;   // a result could not be pushed: the stack is full

  // The first bad argument, and what it should have been: either the
  // expected type ("string", "number") or a whole problem text.
  bool argument_failed;
  int bad_argument;
  const char* expected_type;
  const char* problem;

  // Armed with the first bad argument: the call must print nothing.
  exec_layer::DeviceOpenRefusal* open_refusal;
};

#endif
