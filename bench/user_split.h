// What examples/print-picture.lua spends its time on, phase by phase, in
// this process: picture.Load of the file (decoding and premultiplying), the
// premultiplying alone, printer.Print to discard.device, and the one write
// of a document that long to discard.device.
#ifndef BENCH_USER_SPLIT_H
#define BENCH_USER_SPLIT_H

#include <map>
#include <string>

namespace bench {

// Fills `values` with load_seconds, premultiply_seconds, print_seconds,
// write_seconds, output_bytes, width and height; false with `failure` set
// when a phase fails.
bool MeasureUserSplit(const std::string& plugin_file, const std::string& picture_file,
                      std::map<std::string, double>* values, std::string* failure);

}  // namespace bench

#endif
