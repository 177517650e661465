// Fixtures of the printing tests. Each starts from clean plugin globals with
// a capture device registered, and ends checking that exec has no more
// blocks, ports, requests or open units than before the test.
//  - RealPrintTest: the plugin on the real exec layer and real cairo.
//  - RecordedPrintTest: the same behind the recording exec and cairo, for
//    tests of call order and of injected failures.
#ifndef TESTS_PRINTING_PRINT_FIXTURE_H
#define TESTS_PRINTING_PRINT_FIXTURE_H

#include <gtest/gtest.h>

#include "frame/plugin_state.h"
#include "linux/cairo/system_cairo_base.h"
#include "linux/exec/exec_layer.h"
#include "tests/support/capture_device.h"
#include "tests/support/plugin_globals.h"
#include "tests/support/recording_cairo.h"
#include "tests/support/recording_exec.h"

class PrintTestBase : public ::testing::Test {
 protected:
  void SetUp() override { live_at_start_ = exec_layer::LiveCountsNow(); }
  void TearDown() override {
    const exec_layer::LiveCounts now = exec_layer::LiveCountsNow();
    EXPECT_EQ(now.blocks, live_at_start_.blocks) << "AllocVec blocks left";
    EXPECT_EQ(now.ports, live_at_start_.ports) << "message ports left";
    EXPECT_EQ(now.requests, live_at_start_.requests) << "I/O requests left";
    EXPECT_EQ(now.open_units, live_at_start_.open_units) << "device units left open";
    EXPECT_EQ(device_.OpenCount(), 0u);
  }

  test_support::PluginGlobalsReset globals_;
  test_support::CaptureDevice device_;
  exec_layer::LiveCounts live_at_start_;
};

class RealPrintTest : public PrintTestBase {
 protected:
  void SetUp() override {
    PrintTestBase::SetUp();
    SysBase = exec_layer::ProcessExecBase();
    CairoBase = cairo_layer::SystemCairoBase();
  }
};

class RecordedPrintTest : public PrintTestBase {
 protected:
  void SetUp() override {
    PrintTestBase::SetUp();
    SysBase = exec_.Base();
    CairoBase = cairo_.Base();
  }

  test_support::RecordingExec exec_;
  test_support::RecordingCairo cairo_;
};

#endif
