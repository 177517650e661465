// What the printer plugin writes into the host's record, checked alike
// whether InitPlugin was called in this process or by the host on the
// loaded file.
#ifndef TESTS_SUPPORT_PRINTER_PLUGIN_INFO_H
#define TESTS_SUPPORT_PRINTER_PLUGIN_INFO_H

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host.h"

namespace test_support {

inline void ExpectPrinterPluginInfo(const PluginInfo& info) {
  EXPECT_EQ(info.InfoWord, 2u);
  EXPECT_EQ(info.Version, 1u);
  EXPECT_EQ(info.Revision, 0u);
  EXPECT_EQ(info.SecondVersion, 9u);
  EXPECT_EQ(info.SecondRevision, 0u);
  EXPECT_STREQ(info.Name, "printer");
  EXPECT_STREQ(info.SecondName, "printer");
  ASSERT_NE(info.Author, nullptr);
  ASSERT_NE(info.SecondAuthor, nullptr);
  EXPECT_GT(std::strlen(info.Author), 0u);
  EXPECT_STREQ(info.SecondAuthor, info.Author);
  EXPECT_STREQ(info.Description, "Print pictures ");
  ASSERT_NE(info.ExtraText, nullptr);
  EXPECT_STREQ(info.ExtraText, "");
  EXPECT_STREQ(info.Date, "12.02.22");
  EXPECT_EQ(info.Reserved1, 0u);
  EXPECT_EQ(info.Reserved2, 0u);
}

}  // namespace test_support

#endif
