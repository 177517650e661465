// Plugin files in the target's relocatable object form, through kestovar:
// a broken one is refused with one line and exit code 2, whatever the
// processor; a good one loads where the host runs PowerPC code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_run.h"
#include "tests/support/elf_object_builder.h"

namespace host_test {
namespace {

using test_support::MakeSampleObject;
using test_support::SampleObject;

struct RefusedObject {
  const char* label;
  std::vector<unsigned char> bytes;
  std::string reason;  // the line's text after "kestovar: FILE: cannot load: "
};

std::vector<unsigned char> Truncated() {
  std::vector<unsigned char> bytes = MakeSampleObject().builder.Build();
  bytes.resize(bytes.size() / 2);
  return bytes;
}

std::vector<unsigned char> WithUndefinedSymbol() {
  SampleObject sample = MakeSampleObject();
  const uint32_t symbol = sample.builder.AddSymbol({"strlen", test_support::kUndefined, 0});
  sample.builder.AddRelocation({sample.text, 8, test_support::kRel24, symbol, 0});
  return sample.builder.Build();
}

std::vector<unsigned char> WithUnknownRelocation() {
  SampleObject sample = MakeSampleObject();
  sample.builder.AddRelocation({sample.text, 4, 109, sample.entry, 0});
  return sample.builder.Build();
}

std::vector<unsigned char> WithSectionPastTheEnd() {
  SampleObject sample = MakeSampleObject();
  test_support::ElfSection far =
      test_support::Section(".text.far", test_support::kProgbits,
                            test_support::kAlloc | test_support::kExec, 4, {0, 0, 0, 0});
  far.offset = 0x7FFFFFF0;
  sample.builder.AddSection(far);
  return sample.builder.Build();
}

TEST(ObjectFiles, ABrokenObjectIsRefusedWithOneLineAndExitCode2) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  const std::vector<RefusedObject> cases = {
      {"truncated", Truncated(), "section headers past the end of the file"},
      {"undefined symbol", WithUndefinedSymbol(), "undefined symbol strlen"},
      {"unknown relocation", WithUnknownRelocation(),
       "relocation type 109 at .text+0x4 is not supported"},
      {"section past the end", WithSectionPastTheEnd(),
       ".text.far: section past the end of the file"},
  };
  const std::string script = temp.Write("script.lua", "print('ran')\n");
  int n = 0;
  for (const RefusedObject& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = folder + "/broken-" + std::to_string(++n) + ".ksp";
    test_support::WriteBytes(file, c.bytes);
    // After a good plugin, which must then be shut down again.
    const ProgramRun outcome = RunKestovar({"--plugin", PROBE_KSP, "--plugin", file, script});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "kestovar: " + file + ": cannot load: " + c.reason + "\n");
  }
}

// A well-formed object without a plugin header: on 32-bit PowerPC it is
// loaded and relocated, and then searched in vain; elsewhere it cannot run.
TEST(ObjectFiles, AGoodObjectIsLoadedWhereTheHostRunsPowerPcCode) {
  const TempFolder temp;
  const std::string& folder = temp.Path();
  const std::string file = folder + "/sample.ksp";
  test_support::WriteBytes(file, MakeSampleObject().builder.Build());
  const ProgramRun outcome = RunKestovar({"--plugin", file, "--list"});
  EXPECT_EQ(outcome.exit_code, 2);
#if defined(__powerpc__) && !defined(__powerpc64__)
  EXPECT_EQ(outcome.err, "kestovar: " + file + ": no plugin header found\n");
#else
  EXPECT_EQ(outcome.err, "kestovar: " + file +
                             ": cannot load: a 32-bit PowerPC object, which this host's processor "
                             "cannot run\n");
#endif
}

}  // namespace
}  // namespace host_test
