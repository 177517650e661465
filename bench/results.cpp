/*
 * Reduces a named figure over the successful runs to a spread, and sizes a picture's document
 * room.
 */
#include "bench/results.h"

#include "printing/page_rendering.h"

namespace bench {

Spread SpreadOfValue(const std::vector<Measurement>& runs, const std::string& name) {
  std::vector<double> values;
  for (const Measurement& run : runs) {
    // With no successful run the spread is all zero, count 0.
    if (run.ok) values.push_back(run.Value(name));
  }
  return SpreadOf(values);
}

double DocumentRoomBytes(const PictureSize& size) {
  return double(DOCUMENT_ROOM_FOR(size.Pixels()));
}

}  // namespace bench
