// Print through the whole plugin path, in this process: the host's
// services, the plugin file loaded by the host's PluginSet and published to
// a Lua state, cairo, and discard.device taking the document.
#ifndef BENCH_PLUGIN_MEASUREMENT_H
#define BENCH_PLUGIN_MEASUREMENT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/lua_picture.h"
#include "bench/test_picture.h"
#include "linux/host/host_services.h"
#include "linux/host/plugin_bindings.h"
#include "linux/plugin_loading/plugin_loader.h"

namespace bench {

// The plugin loaded and published to a Lua state whose global `pixels` holds
// the picture, ready to print it as often as asked.
class PluginPrinter {
 public:
  PluginPrinter() = default;
  PluginPrinter(const PluginPrinter&) = delete;
  PluginPrinter& operator=(const PluginPrinter&) = delete;
  ~PluginPrinter();

  // Adds the standard libraries and devices to the exec layer (once a
  // process), loads `plugin_file` and publishes it, with the host's
  // `picture` module, to a fresh Lua state. False with `failure` set when
  // any of it fails.
  bool Open(const std::string& plugin_file, std::string* failure);

  // Open, then the test picture made as the global `pixels`.
  bool Prepare(const std::string& plugin_file, PictureKind kind, int width, int height,
               std::string* failure);

  // Prints the string in the global `pixels` as a width x height picture
  // from now on; false when there is no such string or it is too short.
  bool UsePixelsGlobal(int width, int height);

  lua_State* Lua() const { return state_ ? state_->get() : nullptr; }

  // Times printer.Print(pixels, width, height, "discard.device", 0). On
  // success fills `values` with seconds, cpu_seconds, page_faults,
  // peak_bytes (the peak resident memory during the call) and output_bytes
  // (what discard.device received for it); else returns false with
  // `failure` set.
  bool PrintOnce(std::map<std::string, double>* values, std::string* failure);

  // The picture's A, R, G, B bytes, as the script holds them; null before
  // Prepare succeeded.
  const unsigned char* Picture() const { return picture_; }

 private:
  host::PluginSet plugins_{host::Services()};
  std::vector<host::PublishedPlugin> published_;
  // Closed before the plugins shut down.
  std::unique_ptr<LuaState> state_;
  const unsigned char* picture_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// One Print in a printer of its own, for a process that measures just that.
bool MeasurePluginPrint(const std::string& plugin_file, PictureKind kind, int width, int height,
                        std::map<std::string, double>* values, std::string* failure);

}  // namespace bench

#endif
