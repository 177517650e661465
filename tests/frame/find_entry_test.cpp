// FindEntry: exactly the seven entry point names, whole and in their letter
// case, find their functions; anything else finds nothing.
#include <gtest/gtest.h>

#include <string>

#include "frame/entry_points.h"

namespace {

TEST(FindEntry, EachEntryPointNameFindsItsFunction) {
  const struct {
    const char* name;
    PluginFunction function;
  } entries[] = {
      {"InitPlugin", reinterpret_cast<PluginFunction>(&InitPlugin)},
      {"ClosePlugin", reinterpret_cast<PluginFunction>(&ClosePlugin)},
      {"GetBaseTable", reinterpret_cast<PluginFunction>(&GetBaseTable)},
      {"GetCommands", reinterpret_cast<PluginFunction>(&GetCommands)},
      {"GetConstants", reinterpret_cast<PluginFunction>(&GetConstants)},
      {"InitLibrary", reinterpret_cast<PluginFunction>(&InitLibrary)},
      {"FreeLibrary", reinterpret_cast<PluginFunction>(&FreeLibrary)},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    // A copy: the name is compared by its text, not by its address.
    const std::string asked = entry.name;
    EXPECT_EQ(FindEntry(asked.c_str()), entry.function);
  }
}

TEST(FindEntry, OtherNamesFindNothing) {
  for (const char* name : {"initplugin", "INITPLUGIN", "getcommands", "InitPlugin ", " InitPlugin",
                           "InitPluginX", "GetCommandsS", "Init", "GetC", "Free", "", "Print",
                           "FindEntry", "PluginFileHeader", "InitPlugin\xC3\xA9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindEntry(name), nullptr);
  }
  EXPECT_EQ(FindEntry(nullptr), nullptr);
}

}  // namespace
