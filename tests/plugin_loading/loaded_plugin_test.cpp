// The plugin file that kestovar loads (on 32-bit PowerPC the target's
// relocatable object, relocated by the host) driven in this process by the
// host's own loader and script session, with an exec that has no
// cairo.library: the records it fills are the host's, and Print refuses
// without calling through a null CairoBase.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/devices/standard_devices.h"
#include "linux/exec/exec_layer.h"
#include "linux/host/command_line.h"
#include "linux/host/host_services.h"
#include "linux/host/script_session.h"
#include "linux/plugin_loading/plugin_loader.h"
#include "tests/support/printer_plugin_info.h"
#include "tests/support/temp_folder.h"

namespace {

// The libraries the plugin opens besides cairo.library.
Library dos = {{nullptr, nullptr, 0, 0, "dos.library"}, 50, 0, 0};
Library utility = {{nullptr, nullptr, 0, 0, "utility.library"}, 50, 0, 0};
Library locale = {{nullptr, nullptr, 0, 0, "locale.library"}, 50, 0, 0};

class LoadedPluginWithoutCairo : public ::testing::Test {
 protected:
  void SetUp() override {
    exec_layer::AddLibrary(&dos);
    exec_layer::AddLibrary(&utility);
    exec_layer::AddLibrary(&locale);
    setenv("KESTOVAR_SPOOL", folder_.File("spool").c_str(), 1);
    devices::AddStandardDevices();
    exec_layer::PublishAbsExecBase();
    std::string error;
    ASSERT_TRUE(plugins_.Load(PRINTER_PLUGIN_FILE, &error)) << error;
  }

  // Runs `script` in a session with the loaded plugin; its exit code.
  int Run(const std::string& script) {
    const std::string file = folder_.Write("script.lua", script);
    std::vector<std::string> words = {"kestovar", file, folder_.File("out.txt")};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    host::CommandLine line;
    std::string error;
    EXPECT_TRUE(host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line, &error));
    return host::RunSession(&plugins_, line, static_cast<int>(argv.size()), argv.data());
  }

  test_support::TempFolder folder_;
  host::PluginSet plugins_{host::Services()};
};

TEST_F(LoadedPluginWithoutCairo, FillsTheHostsRecordsAndTables) {
  ASSERT_EQ(plugins_.Plugins().size(), 1u);
  const host::LoadedPlugin& plugin = *plugins_.Plugins()[0];
  ASSERT_NO_FATAL_FAILURE(test_support::ExpectPrinterPluginInfo(plugin.info));
  EXPECT_STREQ(plugin.base_table, "printer");
  ASSERT_NE(plugin.commands, nullptr);
  EXPECT_STREQ(plugin.commands[0].Name, "Print");
  EXPECT_NE(plugin.commands[0].Handler, nullptr);
  EXPECT_EQ(plugin.commands[1].Name, nullptr);
  EXPECT_EQ(plugin.commands[1].Handler, nullptr);
  ASSERT_NE(plugin.constants, nullptr);
  EXPECT_STREQ(plugin.constants[0].Name, "IMGFMT_PRINTER");
  EXPECT_EQ(plugin.constants[0].Reserved, 0u);
  EXPECT_EQ(plugin.constants[0].Value, 5501.0);
  const unsigned char zero[sizeof(ConstantEntry)] = {};
  EXPECT_EQ(std::memcmp(&plugin.constants[1], zero, sizeof zero), 0);
}

TEST_F(LoadedPluginWithoutCairo, PrintRefusesAndStoresNothing) {
  const int exit_code =
      Run("local out = assert(io.open(arg[1], 'w'))\n"
          "out:write(table.concat({printer.Print(string.rep('\\255\\1\\2\\3', 4), 2, 2, "
          "'spool.device', 0)}, ' '))\n"
          "out:close()\n");
  EXPECT_EQ(exit_code, host::kExitSuccess);
  EXPECT_EQ(folder_.Read("out.txt"), "0 No Printer!");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("spool/unit0")));
  const exec_layer::LiveCounts live = exec_layer::LiveCountsNow();
  EXPECT_EQ(live.blocks, 0u);
  EXPECT_EQ(live.ports, 0u);
  EXPECT_EQ(live.requests, 0u);
  EXPECT_EQ(live.open_units, 0u);
  plugins_.ShutDown();
  EXPECT_EQ(exec_layer::LiveCountsNow().open_libraries, 0u);
}

}  // namespace
