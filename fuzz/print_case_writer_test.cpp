// The writer of fuzzer inputs against the decoder: whatever case an input
// decodes to, the writer makes an input of it that decodes to the same case,
// and it refuses the cases no input stands for.
#include "fuzz/print_case_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fuzz/print_case.h"

namespace {

using fuzz::Failure;
using fuzz::PrintCase;

// The fixed seed gives the same 5000 inputs on each run, so the round number in a failure message
// is enough to find the input again. Lengths run from 0 to 599, which includes inputs that end
// before the decoder has read everything.
TEST(PrintCaseWriter, EveryDecodedCaseIsWrittenBack) {
  std::mt19937 random(20221202);
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> data(random() % 600);
    for (uint8_t& byte : data) byte = uint8_t(random());
    const PrintCase c = fuzz::DecodePrintCase(data.data(), data.size());
    std::string input;
    std::string why;
    ASSERT_TRUE(fuzz::WritesBack(c, &input, &why)) << "round " << round << ": " << why;
  }
}

// A case the writer accepts: 16 pixel bytes are exactly 2 * 2 * 4. Each refusal below can
// therefore be traced to the fields changed after copying it.
PrintCase Small() {
  PrintCase c;
  c.width = 2;
  c.height = 2;
  c.device = fuzz::kCaptureDeviceName;
  c.pixels = std::string(16, '\x7f');
  return c;
}

TEST(PrintCaseWriter, RefusesWhatNoInputStandsFor) {
  struct Case {
    const char* what;
    PrintCase c;
  };
  std::vector<Case> cases;
  cases.push_back({"an error code the decoder never picks", Small()});
  cases.back().c.error_code = 7;
  cases.push_back({"a device name of 41 bytes", Small()});
  cases.back().c.device = std::string(41, 'd');
  cases.push_back({"pixels repeating no short pattern", Small()});
  cases.back().c.pixels.clear();
  // No period fits: byte 0 is 0, while byte p is p * p % 251, which is never 0 for p up to 64
  // because 251 is prime. The 200 bytes still pass the length step, so the pattern search is what
  // refuses them.
  for (int i = 0; i < 200; ++i) cases.back().c.pixels += char(i * i % 251);
  cases.push_back({"a pixel string too long for an unknown size", Small()});
  // A side of -1 leaves the size unknown, so 1024 is the limit and 1025 is one too many.
  cases.back().c.width = -1;
  cases.back().c.pixels = std::string(1025, 'p');
  cases.push_back({"a fifth AllocVec", Small()});
  cases.back().c.failure = Failure::kAllocVec;
  cases.back().c.failure_value = 5;
  cases.push_back({"a value for a failure without one", Small()});
  cases.back().c.failure = Failure::kCreateMsgPort;
  cases.back().c.failure_value = 1;
  cases.push_back({"open code 0, which means open", Small()});
  cases.back().c.failure = Failure::kOpenDeviceCode;
  cases.back().c.failure_value = 0;
  cases.push_back({"a write code beyond a signed byte", Small()});
  cases.back().c.failure = Failure::kWriteError;
  cases.back().c.failure_value = 200;
  for (const Case& refused : cases) {
    std::string input;
    std::string why;
    EXPECT_FALSE(fuzz::EncodePrintCase(refused.c, &input, &why)) << refused.what;
    // A refusal must also give its reason.
    EXPECT_FALSE(why.empty()) << refused.what;
  }
}

TEST(PrintCaseWriter, SameCaseComparesNumbersBitForBit) {
  PrintCase a = Small();
  PrintCase b = Small();
  EXPECT_TRUE(fuzz::SamePrintCase(a, b));
  b.unit = -0.0;
  EXPECT_FALSE(fuzz::SamePrintCase(a, b));
  // Both units get the same NaN bits, which makes the cases equal again, so the pixel change below
  // is the only difference left to detect.
  a.unit = b.unit = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(fuzz::SamePrintCase(a, b));
  b.pixels[3] = 0;
  EXPECT_FALSE(fuzz::SamePrintCase(a, b));
}

}  // namespace
