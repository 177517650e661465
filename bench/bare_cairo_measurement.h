// The same drawing as the plugin's, by a minimal program calling cairo
// directly: the byte-order conversion with its test for opacity, then the
// plugin's cairo calls in the plugin's order, the document going to a write
// callback that discards it.
#ifndef BENCH_BARE_CAIRO_MEASUREMENT_H
#define BENCH_BARE_CAIRO_MEASUREMENT_H

#include <map>
#include <string>

#include "bench/test_picture.h"

namespace bench {

// Times it on `picture` (width*height A, R, G, B bytes). Fills `values` with seconds
// (the whole of it), cpu_seconds, page_faults, peak_bytes,
// peak_before_release_bytes, output_bytes and the phases:
// convert_seconds (the byte-order conversion), draw_seconds (document,
// context, image surface, pattern, fill), finish_seconds (finishing and
// destroying the document: cairo writes the page), release_seconds (pattern
// and image surface destroyed: cairo's copy of the picture for its snapshot).
// An opaque picture goes to cairo as RGB24, as the plugin hands it, unless
// `always_argb32`.
bool TimeBareCairo(const unsigned char* picture, int width, int height,
                   std::map<std::string, double>* values, std::string* failure,
                   bool always_argb32 = false);

// The same, on the picture made as a Lua string beforehand, the way a
// script's picture is made, for a process that measures just that.
bool MeasureBareCairo(PictureKind kind, int width, int height,
                      std::map<std::string, double>* values, std::string* failure);

}  // namespace bench

#endif
