// PrintCommand through the fake host tables: the arguments it fetches and in
// which order, the numbers it makes of them, what it pushes and returns.
#include "printing/print_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/printing/print_fixture.h"
#include "tests/support/call_record.h"
#include "tests/support/fake_host.h"
#include "tests/support/picture.h"

namespace {

using test_support::FakeHost;
using test_support::Picture;
using test_support::ScriptArgument;
using Texts = std::vector<std::string>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fractions are cut toward zero and values beyond LONG go to the nearest end, with NaN of either
// sign going to the lowest. The limits have to be applied before the cast, because casting a
// double that is out of range is undefined in C++. A value such as 2147483647.5 is still in range
// once cut, and gives 2147483647.
TEST(ScriptNumberToInteger, TruncatesAndClamps) {
  const struct {
    double number;
    LONG integer;
  } cases[] = {
      {640.9, 640},
      {480.2, 480},
      {-0.7, 0},
      {-1.5, -1},
      {0.0, 0},
      {-0.0, 0},
      {1e10, 2147483647},
      {-1e10, -2147483647 - 1},
      {kNaN, -2147483647 - 1},
      {-kNaN, -2147483647 - 1},
      {kInfinity, 2147483647},
      {-kInfinity, -2147483647 - 1},
      {2147483647.0, 2147483647},
      {2147483646.9, 2147483646},
      {2147483647.5, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483647.9, -2147483647},
      {-2147483648.9, -2147483647 - 1},
      {std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(ScriptNumberToInteger(row.number), row.integer);
  }
}

// Runs PrintCommand with a fake host supplying the script arguments, on top of the recording exec,
// recording cairo and capture device, so a test can follow one call from argument to document.
class PrintCommandTest : public RecordedPrintTest {
 protected:
  void SetUp() override {
    // The base goes first: it takes the live counts that TearDown compares with and installs the
    // recorders.
    RecordedPrintTest::SetUp();
    KeptHostServices = host_.Services();
    // A value that is neither 0 nor 1, so the error code returned by a failed print cannot be
    // mistaken for the success result or for the number pushed.
    PrinterErrorCode = 77;
  }

  // Print(pixels, width, height, device, unit) as a script calls it.
  void Arguments(const std::string& pixels, double width, double height, const char* device,
                 double unit) {
    host_.SetArguments({ScriptArgument::String(pixels), ScriptArgument::Number(width),
                        ScriptArgument::Number(height), ScriptArgument::String(device),
                        ScriptArgument::Number(unit)});
  }

  // Built from a range, so zero bytes among the pixels are kept; building from a C string would
  // stop at the first one.
  static std::string Pixels(const Picture& picture) {
    return std::string(picture.bytes.begin(), picture.bytes.end());
  }

  FakeHost host_;
  const Picture picture_ = test_support::NoisePicture("Noise4x3", 4, 3, 43);
};

// The order is part of what is tested. The pixel string is fetched with its length, since it may
// hold zero bytes and its size must be checked; the device name is fetched without one.
const Texts kFetches = {"GetStringArgument(1, length)", "GetNumberArgument(2)",
                        "GetNumberArgument(3)", "GetStringArgument(4, null)",
                        "GetNumberArgument(5)"};

Texts FetchesThenPush(const char* push) {
  Texts texts = kFetches;
  texts.push_back(push);
  return texts;
}

TEST_F(PrintCommandTest, FetchesTheFiveArgumentsInOrderThenPushesOneOnSuccess) {
  Arguments(Pixels(picture_), 4, 3, "capture.device", 0);
  EXPECT_EQ(PrintCommand(host_.State()), 1);
  EXPECT_EQ(host_.ScriptCallTexts(), FetchesThenPush("PushNumber(1)"));
  // Checks that the state given to PrintCommand is the one handed on to each host call.
  for (const auto& call : host_.ScriptCalls()) EXPECT_TRUE(call.state_matched) << call.Text();
  EXPECT_EQ(device_.Documents().size(), 1u);
}

// The arguments are good and the open fails, so the script gets a pushed 0 while the function's
// own result is PrinterErrorCode.
TEST_F(PrintCommandTest, AFailedPrintPushesZeroAndReturnsTheErrorCode) {
  Arguments(Pixels(picture_), 4, 3, "nothing.device", 0);
  EXPECT_EQ(PrintCommand(host_.State()), 77);
  EXPECT_EQ(host_.ScriptCallTexts(), FetchesThenPush("PushNumber(0)"));
}

TEST_F(PrintCommandTest, AStringOneByteShortIsNotPrinted) {
  // One byte short of 4 x 3 pixels, in a block of exactly that size, so that
  // the address checker sees a read past it.
  const ULONG length = picture_.Size() - 1;
  // Four bytes a pixel make 4 x 3 x 4 = 48, so this block has 47. It must stay allocated until
  // PrintCommand returns.
  void* pixels = std::malloc(length);
  std::memcpy(pixels, picture_.Data(), length);
  host_.SetArguments({ScriptArgument::External(pixels, length), ScriptArgument::Number(4),
                      ScriptArgument::Number(3), ScriptArgument::String("capture.device"),
                      ScriptArgument::Number(0)});
  EXPECT_EQ(PrintCommand(host_.State()), 77);
  EXPECT_EQ(host_.Pushed(), (std::vector<double>{0.0}));
  // The length is refused before the document's room is allocated.
  EXPECT_EQ(test_support::CountCalls(exec_.Calls(), "AllocVec"), 0u);
  std::free(pixels);
}

TEST_F(PrintCommandTest, ConvertedNumbersReachCairoAndTheDevice) {
  // The picture has 48 bytes throughout. In the last row 2.5 x 1.5 becomes 2 x 1, which needs only
  // 8 of them: a string longer than the picture is accepted.
  const struct {
    double width, height, unit;
    const char* page_width;
    const char* page_height;
    ULONG device_unit;
  } cases[] = {
      {4.9, 3.2, -0.7, "4", "3", 0},         {4.0, 3.99, 7.9, "4", "3", 7},
      {4, 3, 1e10, "4", "3", 0x7FFFFFFFu},   {4, 3, -1e10, "4", "3", 0x80000000u},
      {4, 3, kNaN, "4", "3", 0x80000000u},   {4, 3, -kInfinity, "4", "3", 0x80000000u},
      {2.5, 1.5, -1, "2", "1", 0xFFFFFFFFu},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << " unit " << row.unit);
    // A new recorder for each row, so the calls searched below hold this row's page and no earlier
    // one.
    test_support::RecordingCairo cairo;
    CairoBase = cairo.Base();
    const size_t before = device_.Documents().size();
    Arguments(Pixels(picture_), row.width, row.height, "capture.device", row.unit);

    EXPECT_EQ(PrintCommand(host_.State()), 1);
    const auto calls = cairo.Calls();
    const auto* create = test_support::FindCall(calls, "pdf_surface_create_for_stream");
    ASSERT_NE(create, nullptr);
    // Width and height are the third and fourth arguments, after the write callback and its
    // closure.
    EXPECT_EQ(create->args[2], row.page_width);
    EXPECT_EQ(create->args[3], row.page_height);
    const auto documents = device_.Documents();
    ASSERT_EQ(documents.size(), before + 1);
    EXPECT_EQ(documents.back().unit, row.device_unit);
  }
}

TEST_F(PrintCommandTest, SizesThatConvertOutOfRangeAreNotPrinted) {
  // The values fail after conversion: -0.7 and 0.9 become 0, NaN and minus infinity become the
  // lowest LONG, and 1e10 becomes 2147483647. The 32768 converts exactly and is refused as well.
  // Each is tried as width and then as height.
  for (double side : {kNaN, -0.7, 0.9, 1e10, -kInfinity, 32768.0}) {
    SCOPED_TRACE(side);
    Arguments(Pixels(picture_), side, 3, "capture.device", 0);
    EXPECT_EQ(PrintCommand(host_.State()), 77);
    Arguments(Pixels(picture_), 4, side, "capture.device", 0);
    EXPECT_EQ(PrintCommand(host_.State()), 77);
  }
  // Checked once after the loop, so it covers all twelve calls: a bad size costs neither memory
  // nor a cairo call.
  EXPECT_EQ(test_support::CountCalls(exec_.Calls(), "AllocVec"), 0u);
  EXPECT_TRUE(cairo_.Calls().empty());
}

TEST_F(PrintCommandTest, WithoutKeptServicesTouchesNothing) {
  // Must come after SetUp, which fills it in. Without the services the arguments cannot be fetched
  // nor a result pushed, so the error code is the only answer.
  KeptHostServices = nullptr;
  Arguments(Pixels(picture_), 4, 3, "capture.device", 0);
  EXPECT_EQ(PrintCommand(host_.State()), 77);
  EXPECT_EQ(host_.CallCount(), 0u);
  EXPECT_TRUE(exec_.Calls().empty());
  EXPECT_TRUE(cairo_.Calls().empty());
  EXPECT_TRUE(device_.Events().empty());
}

}  // namespace
