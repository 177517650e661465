// The tables the host publishes to scripts: base table name, commands and
// constants, each the same object on every call.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/entry_points.h"
#include "printing/print_command.h"

namespace {

TEST(ScriptTables, BaseTableIsPrinter) {
  EXPECT_STREQ(GetBaseTable(), "printer");
  EXPECT_EQ(GetBaseTable(), GetBaseTable());
}

TEST(ScriptTables, CommandsArePrintThenTheEndRecord) {
  const CommandEntry* commands = GetCommands();
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands, GetCommands());
  EXPECT_STREQ(commands[0].Name, "Print");
  EXPECT_EQ(commands[0].Handler, &PrintCommand);
  EXPECT_EQ(commands[1].Name, nullptr);
  EXPECT_EQ(commands[1].Handler, nullptr);
}

TEST(ScriptTables, ConstantsAreImgfmtPrinterThenTheEndRecord) {
  const ConstantEntry* constants = GetConstants();
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(constants, GetConstants());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(constants) % 8, 0u);
  EXPECT_EQ(sizeof(ConstantEntry), PLATFORM_POINTERS_ARE_32_BITS ? 16u : 24u);

  EXPECT_STREQ(constants[0].Name, "IMGFMT_PRINTER");
  EXPECT_EQ(constants[0].Reserved, 0u);
  EXPECT_EQ(constants[0].Value, 5501.0);
  // 5501.0 as an IEEE double is 40 B5 7D 00 00 00 00 00 most significant
  // byte first; in memory it stands in the machine's order.
  unsigned char expected[8] = {0x40, 0xB5, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00};
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (int i = 0; i < 4; ++i) std::swap(expected[i], expected[7 - i]);
#endif
  unsigned char value[8];
  std::memcpy(value, &constants[0].Value, 8);
  EXPECT_EQ(std::memcmp(value, expected, 8), 0);

  // The end record: its fields are zero (padding, where there is any, is not
  // looked at).
  EXPECT_EQ(constants[1].Name, nullptr);
  EXPECT_EQ(constants[1].Reserved, 0u);
  const unsigned char zero[8] = {};
  std::memcpy(value, &constants[1].Value, 8);
  EXPECT_EQ(std::memcmp(value, zero, 8), 0);
#if PLATFORM_POINTERS_ARE_32_BITS
  const unsigned char zeros[16] = {};
  EXPECT_EQ(std::memcmp(&constants[1], zeros, 16), 0);
#endif
}

}  // namespace
