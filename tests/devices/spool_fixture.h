// A fresh spool root per test, named by KESTOVAR_SPOOL, with the standard
// devices registered; the test ends with nothing of exec's left open.
#ifndef TESTS_DEVICES_SPOOL_FIXTURE_H
#define TESTS_DEVICES_SPOOL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>  // setenv

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "tests/support/temp_folder.h"

class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved, as the working directory the device reads would be.
    base_ = std::filesystem::canonical(folder_.Path()).string();
    spool_ = base_ + "/spool";  // made by the device
    setenv("KESTOVAR_SPOOL", spool_.c_str(), 1);
    devices::AddStandardDevices();
    live_at_start_ = exec_layer::LiveCountsNow();
  }

  void TearDown() override {
    EXPECT_TRUE(exec_layer::LiveCountsNow() == live_at_start_)
        << "a port, request or unit was left open";
    devices::AddStandardDevices();  // puts back a spool.device a test replaced
    unsetenv("KESTOVAR_SPOOL");
  }

  std::string Unit(const std::string& folder = "unit0") const { return spool_ + "/" + folder; }

  // Every name in `folder`, hidden ones too, sorted.
  static std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Contents(const std::string& path) { return test_support::ReadFile(path); }

  test_support::TempFolder folder_;
  std::string base_;   // the test's own folder
  std::string spool_;  // KESTOVAR_SPOOL
  exec_layer::LiveCounts live_at_start_;
};

#endif
