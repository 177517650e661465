// The header the host finds the plugin by, and the version text, found in
// the loaded program the way the host and the system's version tools find
// them: by their markers. The header's own object file is built into this
// program for that (its objects have internal linkage and no name to link
// against).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "tests/frame/loaded_image.h"

namespace {

using test_support_frame::FindInLoadedProgram;

// Built from parts, so that this program holds no second copy of the markers.
const std::string Magic() {
  return std::string("KESTO") + "VAR";
}

TEST(PluginHeader, IsTheMagicVersionOneAndTheLookup) {
  const std::string magic = Magic();
  std::vector<const unsigned char*> headers;
  FindInLoadedProgram(magic.data(), magic.size(), 4, [&](const unsigned char* at) {
    // Version 1 as a 32-bit word in the machine's own order.
    const ULONG one = 1;
    if (std::memcmp(at + 8, &one, 4) == 0) headers.push_back(at);
  });
  ASSERT_EQ(headers.size(), 1u) << "one header: magic, then version 1 in the machine's order";
  const auto* header = reinterpret_cast<const PluginHeader*>(headers[0]);
  EXPECT_EQ(header->HeaderVersion, 1u);
  EXPECT_EQ(header->Lookup, &FindEntry);
#if PLATFORM_POINTERS_ARE_32_BITS
  // The 16 bytes: the lookup is the last word.
  FindEntryFunction lookup;
  std::memcpy(&lookup, headers[0] + 12, sizeof lookup);
  EXPECT_EQ(lookup, &FindEntry);
#endif
}

TEST(PluginHeader, VersionTextNamesTheFileVersionAndDate) {
  const std::string marker = std::string("$V") + "ER: ";
  std::vector<std::string> texts;
  FindInLoadedProgram(marker.data(), marker.size(), 1, [&](const unsigned char* at) {
    texts.push_back(reinterpret_cast<const char*>(at));
  });
  EXPECT_EQ(texts, (std::vector<std::string>{marker + "printer.ksp 1.0 (12.02.22) [MorphOS]"}));
}

}  // namespace
