#include "fuzz/print_case.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace fuzz {
namespace {

// Exact pixel strings only up to this size, so that every input runs fast.
constexpr uint64_t kMostPixelBytes = 256 * 1024;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values at the edges of what the plugin takes and of what a double holds.
constexpr double kSpecialNumbers[] = {
    kNaN,          -kNaN,         kInfinity,    -kInfinity,   0.0,
    -0.0,          0.5,           0.9999999999, 1.0000000001, 32767.0,
    32767.999,     32768.0,       65536.0,      2147483647.0, 2147483648.0,
    -2147483648.0, -2147483649.0, 4294967296.0, 4294967297.0, 9007199254740993.0,
    1e300,         -1e300,        DBL_MIN,      DBL_TRUE_MIN, DBL_MAX,
    -DBL_MAX,
};
constexpr size_t kSpecialCount = sizeof kSpecialNumbers / sizeof kSpecialNumbers[0];

// Device names the plugin must not turn into anything but a failed open,
// and two that still name the capture device for a C string.
const std::string kDeviceNames[] = {
    "spool.device",
    "",
    "../capture.device",
    "/dev/null",
    "capture.device/../capture.device",
    std::string("capture.device\0tail", 19),
    "CAPTURE.DEVICE",
};

// Open and write codes: signed bytes, each nonzero.
constexpr BYTE kCodes[] = {-1, 5, 127, -128, 1, -4};

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kNormal:
      return "normal";
    case Shape::kServicesNotKept:
      return "services-not-kept";
    case Shape::kPictureNotString:
      return "picture-not-string";
    case Shape::kDeviceNotString:
      return "device-not-string";
    case Shape::kWidthNotNumber:
      return "width-not-number";
  }
  return "?";
}

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::kNone:
      return "none";
    case Failure::kAllocVec:
      return "AllocVec";
    case Failure::kCreateMsgPort:
      return "CreateMsgPort";
    case Failure::kCreateIORequest:
      return "CreateIORequest";
    case Failure::kOpenDeviceCode:
      return "OpenDevice-code";
    case Failure::kDeviceRefusesOpen:
      return "device-refuses-open";
    case Failure::kWriteError:
      return "write-error";
    case Failure::kCairoCreateNull:
      return "cairo_create-null";
    case Failure::kContextStatus:
      return "cairo_status";
    case Failure::kSurfaceStatus:
      return "cairo_surface_status";
    case Failure::kStreamWrites:
      return "stream-writes-from";
    case Failure::kSinkRefuses:
      return "sink-refuses";
  }
  return "?";
}

double ConsumeSpecial(FuzzedDataProvider& in) {
  return kSpecialNumbers[in.ConsumeIntegralInRange<size_t>(0, kSpecialCount - 1)];
}

double ConsumeRawDouble(FuzzedDataProvider& in) {
  return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
}

// Mostly small whole sides, so that cairo really draws most inputs.
double ConsumeSide(FuzzedDataProvider& in) {
  const int kind = in.ConsumeIntegralInRange(0, 15);
  if (kind <= 9) return in.ConsumeIntegralInRange(1, 64);
  switch (kind) {
    case 10: {
      const int whole = in.ConsumeIntegralInRange(0, 64);
      return whole + in.ConsumeIntegralInRange(1, 255) / 256.0;
    }
    case 11:
      return in.ConsumeIntegralInRange(65, 600);
    case 12:
      return in.ConsumeIntegralInRange(-8, 0);
    case 13:
      return ConsumeSpecial(in);
    case 14:
      return in.ConsumeIntegralInRange(32700, 70000);
    default:
      return ConsumeRawDouble(in);
  }
}

double ConsumeUnit(FuzzedDataProvider& in) {
  const int kind = in.ConsumeIntegralInRange(0, 7);
  if (kind <= 3) return in.ConsumeIntegralInRange(0, 9);
  switch (kind) {
    case 4:
      return in.ConsumeIntegralInRange(-10, -1);
    case 5:
      return ConsumeSpecial(in);
    case 6:
      return in.ConsumeIntegral<int32_t>();
    default:
      return ConsumeRawDouble(in);
  }
}

int ConsumeCode(FuzzedDataProvider& in) {
  const size_t index = in.ConsumeIntegralInRange<size_t>(0, sizeof kCodes);
  if (index < sizeof kCodes) return kCodes[index];
  const int8_t code = in.ConsumeIntegral<int8_t>();
  return code != 0 ? code : IOERR_OPENFAIL;
}

void ConsumeFailure(FuzzedDataProvider& in, PrintCase* c) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 5:
      c->failure = Failure::kAllocVec;
      c->failure_value = in.ConsumeIntegralInRange(1, 4);
      break;
    case 6:
      c->failure = Failure::kCreateMsgPort;
      break;
    case 7:
      c->failure = Failure::kCreateIORequest;
      break;
    case 8:
      c->failure = Failure::kOpenDeviceCode;
      c->failure_value = ConsumeCode(in);
      break;
    case 9:
      c->failure = Failure::kDeviceRefusesOpen;
      c->failure_value = ConsumeCode(in);
      break;
    case 10:
      c->failure = Failure::kWriteError;
      c->failure_value = ConsumeCode(in);
      break;
    case 11:
      c->failure = Failure::kCairoCreateNull;
      break;
    case 12:
      c->failure = Failure::kContextStatus;
      c->failure_value = in.ConsumeIntegralInRange(1, 42);
      break;
    case 13:
      c->failure = Failure::kSurfaceStatus;
      c->failure_value = in.ConsumeIntegralInRange(1, 42);
      break;
    // A write cairo is told failed without the sink having seen it: early
    // ones only, which cairo carries into its status. (Later ones it may
    // lose, and then only the sink could have known; it refuses below.)
    case 14:
      c->failure = Failure::kStreamWrites;
      c->failure_value = in.ConsumeIntegralInRange(1, 24);
      break;
    // Any write of a document: a small one takes about 120, one of 64x64
    // noisy pixels a few hundred.
    case 15:
      c->failure = Failure::kSinkRefuses;
      c->failure_value = in.ConsumeIntegralInRange(1, kMostSinkWritePosition);
      break;
    default:
      c->failure = Failure::kNone;
      break;
  }
}

std::string ConsumeDevice(FuzzedDataProvider& in) {
  const int kind = in.ConsumeIntegralInRange(0, 15);
  if (kind <= 7) return kCaptureDeviceName;
  if (kind <= 14) return kDeviceNames[kind - 8];
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 40);
  return in.ConsumeBytesAsString(length);
}

// Shorter than, exactly or longer than width x height x 4 bytes, where that
// is known and small; else of any small length.
uint64_t ConsumePixelLength(FuzzedDataProvider& in, const PrintCase& c) {
  LONG width = 0;
  LONG height = 0;
  const bool known = PrintableSide(c.width, &width) && PrintableSide(c.height, &height);
  const uint64_t need = known ? uint64_t(width) * uint64_t(height) * 4u : 0;
  int mode = in.ConsumeIntegralInRange(0, 5);
  if (mode <= 3 && (!known || need + 64 > kMostPixelBytes)) mode = 5;
  switch (mode) {
    case 0:
      return need;
    case 1:
      return need - 1;
    case 2:
      return need + in.ConsumeIntegralInRange(1, 64);
    case 3:
      return in.ConsumeIntegralInRange<uint64_t>(0, need - 1);
    case 4:
      return 0;
    default:
      return in.ConsumeIntegralInRange(0, 1024);
  }
}

// The input's pattern repeated to `length` bytes.
std::string ConsumePixels(FuzzedDataProvider& in, uint64_t length) {
  const std::vector<uint8_t> pattern =
      in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
  std::string pixels(length, '\0');
  for (uint64_t i = 0; i < length; ++i) {
    pixels[i] = static_cast<char>(pattern.empty() ? uint8_t(i * 37u) : pattern[i % pattern.size()]);
  }
  return pixels;
}

}  // namespace

PrintCase DecodePrintCase(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  PrintCase c;
  switch (in.ConsumeIntegralInRange(0, 31)) {
    case 0:
      c.shape = Shape::kServicesNotKept;
      break;
    case 1:
      c.shape = Shape::kPictureNotString;
      break;
    case 2:
      c.shape = Shape::kDeviceNotString;
      break;
    case 3:
      c.shape = Shape::kWidthNotNumber;
      break;
    default:
      c.shape = Shape::kNormal;
      break;
  }
  // 0 is what a host answers when it could not register the text.
  constexpr LONG kErrorCodes[] = {1000, 0, -5, INT32_MAX};
  c.error_code = kErrorCodes[in.ConsumeIntegralInRange(0, 3)];
  c.width = ConsumeSide(in);
  c.height = ConsumeSide(in);
  c.unit = ConsumeUnit(in);
  ConsumeFailure(in, &c);
  c.device = ConsumeDevice(in);
  c.pixels = ConsumePixels(in, ConsumePixelLength(in, c));
  return c;
}

bool PrintableSide(double value, LONG* side) {
  if (!(value >= 1.0 && value < 32768.0)) return false;
  *side = static_cast<LONG>(value);
  return true;
}

LONG UnitNumber(double value) {
  if (std::isnan(value)) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<LONG>(value);
}

std::string Describe(const PrintCase& c) {
  std::string device;
  for (const char ch : c.device) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    char text[8];
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text[0] = ch;
      text[1] = '\0';
    } else {
      std::snprintf(text, sizeof text, "\\x%02X", byte);
    }
    device += text;
  }
  char line[512];
  std::snprintf(line, sizeof line,
                "Print(<%zu bytes>, %.17g, %.17g, \"%s\", %.17g) shape=%s failure=%s(%d) "
                "error_code=%" PRId32,
                c.pixels.size(), c.width, c.height, device.c_str(), c.unit, ShapeName(c.shape),
                FailureName(c.failure), c.failure_value, c.error_code);
  return line;
}

}  // namespace fuzz
