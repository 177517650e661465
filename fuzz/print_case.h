// One call of the Print command as the fuzzer makes it from an input: the
// script's five arguments, how they reach the plugin, and the one failure the
// platform reports during the call. fuzz/print_case_writer.h writes inputs
// in the same layout, and its test fails when the two differ.
#ifndef FUZZ_PRINT_CASE_H
#define FUZZ_PRINT_CASE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/exec.h"

namespace fuzz {

// What reaches the plugin besides the five values.
enum class Shape {
  kNormal,
  kServicesNotKept,   // the plugin kept no service table
  kPictureNotString,  // argument 1 is not a string: the host answers null
  kDeviceNotString,   // argument 4 is not a string: the host answers null
  kWidthNotNumber,    // argument 2 is not a number: the host answers 0
};

// The platform call that fails, and how.
enum class Failure {
  kNone,
  kAllocVec,           // the value-th AllocVec of the call returns null
  kCreateMsgPort,      // returns null
  kCreateIORequest,    // returns null
  kOpenDeviceCode,     // exec's OpenDevice answers the code without opening
  kDeviceRefusesOpen,  // the device's Open answers the code
  kWriteError,         // the device answers the code in io_Error
  kCairoCreateNull,    // cairo_create returns null
  kContextStatus,      // cairo_status answers the status
  kSurfaceStatus,      // cairo_surface_status answers the status
  kStreamWrites,       // from the value-th chunk on, cairo's writes fail
  kSinkRefuses,        // the document's room is full for the value-th chunk alone
};

// The latest write of a document that the sink's refusal picks: a small
// document takes about 120 writes, one of 64x64 noisy pixels a few hundred.
constexpr int kMostSinkWritePosition = 600;

struct PrintCase {
  Shape shape = Shape::kNormal;
  LONG error_code = 1000;  // what the host registered "No Printer!" as
  double width = 0;
  double height = 0;
  double unit = 0;
  std::string device;  // may hold NULs: the plugin reads it up to the first
  std::string pixels;  // handed over in a heap block of exactly this size
  Failure failure = Failure::kNone;
  int failure_value = 0;
};

// The name the device of the fuzzer is registered under.
inline constexpr const char* kCaptureDeviceName = "capture.device";

// The case an input stands for; every input stands for one.
PrintCase DecodePrintCase(const uint8_t* data, size_t size);

// A side the plugin can print: finite and at least 1 and below 32768 before
// its fraction is dropped; the whole side in `side`.
bool PrintableSide(double value, LONG* side);

// A script number as the unit a device gets: fraction dropped, clamped to 32
// bits, NaN as the lowest value.
LONG UnitNumber(double value);

// One line for a report: the arguments, the shape and the failure.
std::string Describe(const PrintCase& c);

}  // namespace fuzz

#endif
