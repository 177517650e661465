// Writes the seed inputs of print_command_fuzzer, one file a case, into a
// folder: write_seed_inputs FOLDER. Each case is written with
// EncodePrintCase and read back with DecodePrintCase before it is stored; a
// case that does not come back whole stops the program with the difference,
// so that the seeds always stand for what they are named after.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/print_case.h"
#include "fuzz/print_case_writer.h"

namespace {

using fuzz::Failure;
using fuzz::PrintCase;
using fuzz::Shape;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The bytes of two pixels, repeated to `length`.
std::string Pixels(size_t length) {
  const std::string pattern("\xff\x20\x80\xe0\x80\x80\x00\x40", 8);
  std::string pixels(length, '\0');
  for (size_t i = 0; i < length; ++i) pixels[i] = pattern[i % pattern.size()];
  return pixels;
}

// An 8 x 8 picture of its exact size to the capture device, unit 0.
PrintCase Print() {
  PrintCase c;
  c.width = 8;
  c.height = 8;
  c.device = fuzz::kCaptureDeviceName;
  c.pixels = Pixels(8 * 8 * 4);
  return c;
}

PrintCase Sized(double width, double height, size_t length) {
  PrintCase c = Print();
  c.width = width;
  c.height = height;
  c.pixels = Pixels(length);
  return c;
}

PrintCase WithDevice(const std::string& device) {
  PrintCase c = Print();
  c.device = device;
  return c;
}

PrintCase WithUnit(double unit) {
  PrintCase c = Print();
  c.unit = unit;
  return c;
}

PrintCase WithShape(Shape shape, LONG error_code) {
  PrintCase c = Print();
  c.shape = shape;
  c.error_code = error_code;
  return c;
}

PrintCase Failing(Failure failure, int value = 0) {
  PrintCase c = Print();
  c.failure = failure;
  c.failure_value = value;
  return c;
}

struct Seed {
  const char* name;
  PrintCase c;
};

std::vector<Seed> Seeds() {
  return {
      // Prints.
      {"print-8x8", Print()},
      {"print-fractional-sides", Sized(3.5, 5, 3 * 5 * 4)},
      {"print-longer-string", Sized(5, 3, 5 * 3 * 4 + 17)},
      {"print-nul-in-device-name", WithDevice(std::string("capture.device\0tail", 19))},
      {"print-negative-unit", WithUnit(-3)},
      {"print-600x1-wide", Sized(600, 1, 600 * 4)},
      // Arguments the plugin must refuse.
      {"short-by-one-600x1", Sized(600, 1, 600 * 4 - 1)},
      {"empty-string", Sized(8, 8, 0)},
      {"nan-width", Sized(kNaN, 8, 256)},
      {"infinite-height", Sized(8, kInfinity, 256)},
      {"zero-width", Sized(0, 8, 16)},
      {"65536x32768-short-string", Sized(65536, 32768, 64)},
      {"32767x32767-short-string", Sized(32767, 32767, 4)},
      {"huge-raw-width", Sized(1e300, 8, 8)},
      {"unit-nan", WithUnit(kNaN)},
      {"unit-int32-min", WithUnit(-2147483648.0)},
      {"device-spool-unregistered", WithDevice("spool.device")},
      {"device-parent-path", WithDevice("../capture.device")},
      {"device-empty-name", WithDevice("")},
      {"device-random-bytes", WithDevice("\x01\xfe/..\\\x7f")},
      {"services-not-kept", WithShape(Shape::kServicesNotKept, 1000)},
      {"picture-not-string", WithShape(Shape::kPictureNotString, 0)},
      {"device-not-string", WithShape(Shape::kDeviceNotString, -5)},
      {"width-not-number", WithShape(Shape::kWidthNotNumber, INT32_MAX)},
      // Each failure of the platform.
      {"fail-allocvec-1-buffer", Failing(Failure::kAllocVec, 1)},
      {"fail-allocvec-2-sink", Failing(Failure::kAllocVec, 2)},
      {"fail-allocvec-3-scratch", Failing(Failure::kAllocVec, 3)},
      {"fail-create-msg-port", Failing(Failure::kCreateMsgPort)},
      {"fail-create-io-request", Failing(Failure::kCreateIORequest)},
      {"fail-open-device-minus-1", Failing(Failure::kOpenDeviceCode, -1)},
      {"fail-open-device-5", Failing(Failure::kOpenDeviceCode, 5)},
      {"fail-open-device-127", Failing(Failure::kOpenDeviceCode, 127)},
      {"fail-open-device-minus-128", Failing(Failure::kOpenDeviceCode, -128)},
      {"fail-device-refuses-open", Failing(Failure::kDeviceRefusesOpen, -6)},
      {"fail-write-error", Failing(Failure::kWriteError, -1)},
      {"fail-cairo-create-null", Failing(Failure::kCairoCreateNull)},
      {"fail-cairo-status", Failing(Failure::kContextStatus, 1)},
      {"fail-cairo-surface-status", Failing(Failure::kSurfaceStatus, 11)},
      {"fail-stream-writes-from-2", Failing(Failure::kStreamWrites, 2)},
      {"sink-refuses-write-1", Failing(Failure::kSinkRefuses, 1)},
      {"sink-refuses-write-72", Failing(Failure::kSinkRefuses, 72)},
      {"sink-refuses-write-120", Failing(Failure::kSinkRefuses, 120)},
  };
}

bool Store(const std::string& path, const std::string& data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "write_seed_inputs: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "write_seed_inputs: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seed_inputs FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  int stored = 0;
  for (const Seed& seed : Seeds()) {
    std::string input;
    std::string why;
    if (!fuzz::WritesBack(seed.c, &input, &why)) {
      std::fprintf(stderr, "write_seed_inputs: %s does not come back: %s\n", seed.name,
                   why.c_str());
      return 1;
    }
    if (!Store(folder + "/" + seed.name, input)) return 1;
    ++stored;
  }
  std::printf("wrote %d seed inputs to %s\n", stored, folder.c_str());
  return 0;
}
