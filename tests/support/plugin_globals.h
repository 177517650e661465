// The plugin's globals (library bases, kept services, error code) and the
// system's AbsExecBase put back to null and zero, so that no test sees what
// another left behind.
#ifndef TESTS_SUPPORT_PLUGIN_GLOBALS_H
#define TESTS_SUPPORT_PLUGIN_GLOBALS_H

namespace test_support {

void ResetPluginGlobals();

// Resets the globals when made and again when destroyed.
class PluginGlobalsReset {
 public:
  PluginGlobalsReset() { ResetPluginGlobals(); }
  ~PluginGlobalsReset() { ResetPluginGlobals(); }
  PluginGlobalsReset(const PluginGlobalsReset&) = delete;
  PluginGlobalsReset& operator=(const PluginGlobalsReset&) = delete;
};

}  // namespace test_support

#endif
