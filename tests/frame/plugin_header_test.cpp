// The header the host finds the plugin by, found in the built plugin file by
// the host's own scanner once the file is loaded, so that one test holds
// both to the header's form; and the version text, found in the file the way
// the system's version tools find it: by its marker.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux/plugin_loading/plugin_header_scan.h"
#include "platform/host.h"

namespace {

// Built from parts, so that this program holds no copy of the markers.
std::string Magic() {
  return std::string("KESTO") + "VAR";
}

std::string PluginFileBytes() {
  std::ifstream file(PRINTER_KSP, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  const std::string result = real != nullptr ? real : "";
  free(real);
  return result;
}

// The file loaded as the host loads it; unloaded again at the end.
class PluginHeaderOfLoadedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(PRINTER_KSP, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Whether `address` lies in the loaded plugin file.
  static bool InPluginFile(const void* address) {
    Dl_info where;
    return dladdr(address, &where) != 0 && where.dli_fname != nullptr &&
           RealPath(where.dli_fname) == RealPath(PRINTER_KSP);
  }

  void* handle_ = nullptr;
};

TEST_F(PluginHeaderOfLoadedFile, TheHostsScanFindsTheVersionOneHeaderAndItsLookup) {
  const host::HeaderScan scan = host::ScanForPluginHeader(handle_);
  EXPECT_TRUE(scan.magic_found);
  EXPECT_EQ(scan.version, PLUGIN_HEADER_VERSION);
  ASSERT_NE(scan.lookup, nullptr);
  EXPECT_TRUE(InPluginFile(reinterpret_cast<const void*>(scan.lookup)));
  // The lookup is the plugin's FindEntry: each entry point by its exact name,
  // a function of the plugin; nothing for a name in other letter case.
  for (const char* name :
       {PLUGIN_ENTRY_INIT_PLUGIN, PLUGIN_ENTRY_CLOSE_PLUGIN, PLUGIN_ENTRY_GET_BASE_TABLE,
        PLUGIN_ENTRY_GET_COMMANDS, PLUGIN_ENTRY_GET_CONSTANTS, PLUGIN_ENTRY_INIT_LIBRARY,
        PLUGIN_ENTRY_FREE_LIBRARY}) {
    const PluginFunction entry = scan.lookup(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(InPluginFile(reinterpret_cast<const void*>(entry))) << name;
  }
  EXPECT_EQ(scan.lookup("initplugin"), nullptr);
}

TEST(PluginHeader, TheFileHoldsOneHeaderOfVersionOne) {
  // Version 1 as a 32-bit word in the machine's own order, on a 4-byte
  // boundary of the file (the loader keeps file offsets and addresses
  // congruent modulo the page size).
  const std::string bytes = PluginFileBytes();
  ASSERT_FALSE(bytes.empty()) << PRINTER_KSP;
  const std::string magic = Magic();
  const ULONG one = 1;
  size_t headers = 0;
  for (size_t at = bytes.find(magic); at != std::string::npos; at = bytes.find(magic, at + 1)) {
    if (at % 4 == 0 && at + sizeof(PluginHeader) <= bytes.size() &&
        std::memcmp(bytes.data() + at + 8, &one, 4) == 0) {
      ++headers;
    }
  }
  EXPECT_EQ(headers, 1u) << "one header: magic, then version 1 in the machine's order";
}

TEST(PluginHeader, VersionTextNamesTheFileVersionAndDate) {
  const std::string bytes = PluginFileBytes();
  ASSERT_FALSE(bytes.empty()) << PRINTER_KSP;
  const std::string marker = std::string("$V") + "ER: ";
  std::vector<std::string> texts;
  for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
    texts.push_back(bytes.c_str() + at);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{marker + "printer.ksp 1.0 (12.02.22) [MorphOS]"}));
}

}  // namespace
