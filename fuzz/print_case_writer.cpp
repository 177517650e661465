/*
 * Turns a print case into fuzzer input bytes and checks that decoding them gives the case back.
 * EncodePrintCase writes shape, error code, width, height, unit, failure, device, pixel length and
 * pixels in that order, because the decoder has to meet each number where it expects it. The Write
 * functions share one Input, which gathers numbers for the end of the data and byte strings for
 * its front. Where a value has several forms, a choice number goes first and its details follow; a
 * value that fits no form ends the encoding with a reason.
 */
#include "fuzz/print_case_writer.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fuzz {
namespace {

// The pixel strings the decoder makes exactly to a picture's size.
constexpr uint64_t kMostPixelBytes = 256 * 1024;
// The error codes the decoder picks from, in its order.
constexpr LONG kErrorCodes[] = {1000, 0, -5, INT32_MAX};

// An input as FuzzedDataProvider reads it: numbers from the end, each most
// significant byte first, in as many bytes as its range needs; byte runs
// from the front.
class Input {
 public:
  // What ConsumeIntegralInRange<T>(low, high) is to return.
  template <typename T>
  void Integral(T low, T high, T value) {
    // Unsigned wraparound keeps both differences right for negative bounds: in -8..0 the range is
    // 8, and the value -3 is stored as 5.
    const uint64_t range = uint64_t(high) - uint64_t(low);
    const uint64_t rest = uint64_t(value) - uint64_t(low);
    int count = 0;
    // One byte for each started 8 bits of the range, none when low equals high: 0..15 takes one
    // byte, 1..600 takes two. The width limit also stops a full 64-bit range from being shifted by
    // 64, which is undefined.
    for (size_t offset = 0; offset < sizeof(T) * CHAR_BIT && (range >> offset) > 0; offset += 8) {
      ++count;
    }
    // The value 300 in 1..600 is stored as 299 and pushed as 0x01, then 0x2B.
    for (int k = count - 1; k >= 0; --k) tail_.push_back(uint8_t(rest >> (8 * k)));
  }
  // What ConsumeBytes reads next.
  void Bytes(const std::string& bytes) { front_ += bytes; }
  // Reversing the tail puts the number written first at the very end, where reading starts. The
  // 300 above would end the data as 0x2B 0x01.
  std::string Data() const { return front_ + std::string(tail_.rbegin(), tail_.rend()); }

 private:
  std::string front_;
  std::vector<uint8_t> tail_;  // in the order they are read
};

// `value` as a whole number in [low, high], not -0.
bool WholeIn(double value, int low, int high, int* whole) {
  // The negated test also turns NaN away, so the cast below gets only whole numbers within int
  // bounds.
  if (!(value >= low && value <= high) || value != std::floor(value)) return false;
  // An int cannot hold the sign of -0, so that value is left to the raw form.
  if (value == 0 && std::signbit(value)) return false;
  *whole = static_cast<int>(value);
  return true;
}

// Stores all 64 bits, so that -0, infinities and the exact bits of a NaN survive.
void WriteRaw(Input& out, double value) {
  out.Integral<uint64_t>(0, UINT64_MAX, std::bit_cast<uint64_t>(value));
}

// Tries the narrow forms first and leaves the rest to the raw double, so no side is refused. 100
// becomes choice 11 and 100; 2.5 becomes choice 10 with 2 and 128, since 0.5 * 256 is 128; 1000
// fits no narrow form and goes out raw under choice 15. In the fraction test the floor must be
// taken first, because it sets the whole part that the next two conditions use.
void WriteSide(Input& out, double value) {
  int whole = 0;
  if (WholeIn(value, 1, 64, &whole)) {
    out.Integral(0, 15, 0);
    out.Integral(1, 64, whole);
  } else if (WholeIn(value, 65, 600, &whole)) {
    out.Integral(0, 15, 11);
    out.Integral(65, 600, whole);
  } else if (WholeIn(value, -8, 0, &whole)) {
    out.Integral(0, 15, 12);
    out.Integral(-8, 0, whole);
  } else if (WholeIn(value, 32700, 70000, &whole)) {
    out.Integral(0, 15, 14);
    out.Integral(32700, 70000, whole);
  } else if (int fraction = 0; WholeIn(std::floor(value), 0, 64, &whole) &&
                               WholeIn((value - whole) * 256.0, 1, 255, &fraction) &&
                               whole + fraction / 256.0 == value) {
    out.Integral(0, 15, 10);
    out.Integral(0, 64, whole);
    out.Integral(1, 255, fraction);
  } else {
    out.Integral(0, 15, 15);
    WriteRaw(out, value);
  }
}

// Like a side, a unit always finds a form: 12 misses both short ranges and takes choice 6 with
// four bytes, while 2.5, NaN and -0 go out raw. The bounds are tested before the cast to int32_t,
// which is undefined for values outside them.
void WriteUnit(Input& out, double value) {
  int whole = 0;
  if (WholeIn(value, 0, 9, &whole)) {
    out.Integral(0, 7, 0);
    out.Integral(0, 9, whole);
  } else if (WholeIn(value, -10, -1, &whole)) {
    out.Integral(0, 7, 4);
    out.Integral(-10, -1, whole);
  } else if (value >= INT32_MIN && value <= INT32_MAX && value == std::floor(value) &&
             !(value == 0 && std::signbit(value))) {
    out.Integral(0, 7, 6);
    out.Integral<int32_t>(INT32_MIN, INT32_MAX, static_cast<int32_t>(value));
  } else {
    out.Integral(0, 7, 7);
    WriteRaw(out, value);
  }
}

bool WriteCode(Input& out, int code, std::string* why) {
  if (code == 0 || code < INT8_MIN || code > INT8_MAX) {
    *why = "an open or write code is a nonzero signed byte";
    return false;
  }
  out.Integral<size_t>(0, 6, 6);  // past the decoder's table: the byte itself
  out.Integral<int8_t>(INT8_MIN, INT8_MAX, static_cast<int8_t>(code));
  return true;
}

// Checks before writing because an outside value would wrap instead of failing: 0 in 1..4 would be
// stored as the byte 255 and read as 1 + 255 % 4, which is 4.
bool WriteInRange(Input& out, int value, int low, int high, std::string* why) {
  if (value < low || value > high) {
    *why = "failure value " + std::to_string(value) + " outside " + std::to_string(low) + ".." +
           std::to_string(high);
    return false;
  }
  out.Integral(low, high, value);
  return true;
}

bool WriteFailure(Input& out, const PrintCase& c, std::string* why) {
  const auto without_value = [&](int choice) {
    // Only the choice is written for these failures, so a nonzero value would be lost without
    // notice.
    if (c.failure_value != 0) {
      *why = "this failure carries no value";
      return false;
    }
    out.Integral(0, 15, choice);
    return true;
  };
  switch (c.failure) {
    case Failure::kNone:
      return without_value(0);
    case Failure::kAllocVec:
      out.Integral(0, 15, 5);
      return WriteInRange(out, c.failure_value, 1, 4, why);
    case Failure::kCreateMsgPort:
      return without_value(6);
    case Failure::kCreateIORequest:
      return without_value(7);
    case Failure::kOpenDeviceCode:
      out.Integral(0, 15, 8);
      return WriteCode(out, c.failure_value, why);
    case Failure::kDeviceRefusesOpen:
      out.Integral(0, 15, 9);
      return WriteCode(out, c.failure_value, why);
    case Failure::kWriteError:
      out.Integral(0, 15, 10);
      return WriteCode(out, c.failure_value, why);
    case Failure::kCairoCreateNull:
      return without_value(11);
    case Failure::kContextStatus:
      out.Integral(0, 15, 12);
      return WriteInRange(out, c.failure_value, 1, 42, why);
    case Failure::kSurfaceStatus:
      out.Integral(0, 15, 13);
      return WriteInRange(out, c.failure_value, 1, 42, why);
    case Failure::kStreamWrites:
      out.Integral(0, 15, 14);
      return WriteInRange(out, c.failure_value, 1, 24, why);
    case Failure::kSinkRefuses:
      out.Integral(0, 15, 15);
      return WriteInRange(out, c.failure_value, 1, kMostSinkWritePosition, why);
  }
  *why = "unknown failure";
  return false;
}

// The capture device's name needs only its choice number. Other names carry their length as well,
// so NULs inside them and the empty name are kept.
bool WriteDevice(Input& out, const std::string& device, std::string* why) {
  if (device == kCaptureDeviceName) {
    out.Integral(0, 15, 0);
    return true;
  }
  if (device.size() > 40) {
    *why = "a device name other than the capture device's has at most 40 bytes";
    return false;
  }
  out.Integral(0, 15, 15);
  out.Integral<size_t>(0, 40, device.size());
  out.Bytes(device);
  return true;
}

bool WritePixelLength(Input& out, const PrintCase& c, std::string* why) {
  LONG width = 0;
  LONG height = 0;
  // Both sides must be printable for a size to exist. It is then at least 4 bytes, so need - 1
  // below cannot wrap.
  const bool known = PrintableSide(c.width, &width) && PrintableSide(c.height, &height);
  const uint64_t need = known ? uint64_t(width) * uint64_t(height) * 4u : 0;
  const uint64_t length = c.pixels.size();
  // For a 2x2 picture need is 16: a length of 16 takes choice 0, 15 takes choice 1, 20 takes
  // choice 2 with 4 extra, and 7 takes choice 3 with 7. A length of 100 is past need + 64 and
  // falls to choice 5, as do lengths up to 1024 when the size is unknown or too large.
  if (length == 0) {
    out.Integral(0, 5, 4);
  } else if (known && need + 64 <= kMostPixelBytes && length == need) {
    out.Integral(0, 5, 0);
  } else if (known && need + 64 <= kMostPixelBytes && length == need - 1) {
    out.Integral(0, 5, 1);
  } else if (known && need + 64 <= kMostPixelBytes && length > need && length <= need + 64) {
    out.Integral(0, 5, 2);
    out.Integral(1, 64, int(length - need));
  } else if (known && need + 64 <= kMostPixelBytes && length < need) {
    out.Integral(0, 5, 3);
    out.Integral<uint64_t>(0, need - 1, length);
  } else if (length <= 1024) {
    out.Integral(0, 5, 5);
    out.Integral(0, 1024, int(length));
  } else {
    *why = "a pixel string of " + std::to_string(length) + " bytes is none the decoder makes";
    return false;
  }
  return true;
}

// The shortest pattern the pixels repeat; none when they are the decoder's
// own filler of an empty pattern.
bool WritePixels(Input& out, const std::string& pixels, std::string* why) {
  const size_t longest = pixels.size() < 64 ? pixels.size() : 64;
  // Going upwards finds the shortest period. A string of 1 to 64 bytes always succeeds, at the
  // latest with its own length as the period, and an empty one skips both loops and writes pattern
  // length 0.
  for (size_t period = 1; period <= longest; ++period) {
    bool repeats = true;
    for (size_t i = period; i < pixels.size() && repeats; ++i) {
      repeats = pixels[i] == pixels[i % period];
    }
    if (!repeats) continue;
    out.Integral<size_t>(0, 64, period);
    out.Bytes(pixels.substr(0, period));
    return true;
  }
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (uint8_t(pixels[i]) != uint8_t(i * 37u)) {
      *why = "the pixels repeat no pattern of at most 64 bytes";
      return false;
    }
  }
  out.Integral<size_t>(0, 64, 0);
  return true;
}

}  // namespace

// Sets input only on success; after a refusal the partly filled Input is dropped and the caller's
// string stays as it was.
bool EncodePrintCase(const PrintCase& c, std::string* input, std::string* why) {
  Input out;
  switch (c.shape) {
    case Shape::kServicesNotKept:
      out.Integral(0, 31, 0);
      break;
    case Shape::kPictureNotString:
      out.Integral(0, 31, 1);
      break;
    case Shape::kDeviceNotString:
      out.Integral(0, 31, 2);
      break;
    case Shape::kWidthNotNumber:
      out.Integral(0, 31, 3);
      break;
    case Shape::kNormal:
      out.Integral(0, 31, 4);
      break;
  }
  int error_index = 0;
  while (error_index < 4 && kErrorCodes[error_index] != c.error_code) ++error_index;
  if (error_index == 4) {
    *why = "error code " + std::to_string(c.error_code) + " is none the decoder picks";
    return false;
  }
  out.Integral(0, 3, error_index);
  WriteSide(out, c.width);
  WriteSide(out, c.height);
  WriteUnit(out, c.unit);
  if (!WriteFailure(out, c, why) || !WriteDevice(out, c.device, why) ||
      !WritePixelLength(out, c, why) || !WritePixels(out, c.pixels, why)) {
    return false;
  }
  *input = out.Data();
  return true;
}

// Comparing bits lets a NaN equal itself and tells 0.0 from -0.0, which == would get the other way
// round.
bool SamePrintCase(const PrintCase& a, const PrintCase& b) {
  const auto same = [](double x, double y) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
  };
  return a.shape == b.shape && a.error_code == b.error_code && same(a.width, b.width) &&
         same(a.height, b.height) && same(a.unit, b.unit) && a.device == b.device &&
         a.pixels == b.pixels && a.failure == b.failure && a.failure_value == b.failure_value;
}

// When the cases differ, input still holds the bytes that were tried, so the mismatch can be
// reproduced.
bool WritesBack(const PrintCase& c, std::string* input, std::string* why) {
  if (!EncodePrintCase(c, input, why)) return false;
  const PrintCase back =
      DecodePrintCase(reinterpret_cast<const uint8_t*>(input->data()), input->size());
  if (SamePrintCase(back, c)) return true;
  *why = "written as " + Describe(c) + "\n  read back as " + Describe(back);
  if (back.pixels != c.pixels) *why += " (other pixel bytes)";
  return false;
}

}  // namespace fuzz
