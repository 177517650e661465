// One Print through the whole plugin path, in this process: the host's
// services, the plugin file loaded by the host's PluginSet and published to
// a Lua state, cairo, and discard.device taking the document.
#ifndef BENCH_PLUGIN_MEASUREMENT_H
#define BENCH_PLUGIN_MEASUREMENT_H

#include <map>
#include <string>

#include "bench/test_picture.h"

namespace bench {

// Times printer.Print(pixels, width, height, "discard.device", 0) with the
// picture made beforehand as a Lua string. On success fills `values` with
// seconds, cpu_seconds, page_faults, peak_bytes (the peak resident memory
// during the call) and
// output_bytes (what discard.device received); else returns false with
// `failure` set.
bool MeasurePluginPrint(const std::string& plugin_file, PictureKind kind, int width, int height,
                        std::map<std::string, double>* values, std::string* failure);

}  // namespace bench

#endif
