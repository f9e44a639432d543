/*
 * Checks name mapping and os-release parsing on fixed inputs, and the live queries against what
 * the build target and the thread's affinity allow to be known beforehand.
 */
#include "core/utils/process/system_info.h"

#include <gtest/gtest.h>

#include "core/base/testing/one_processor.h"

namespace brendolax::utils {
namespace {

TEST(SystemInfoTest, NamesFollowTheReleaseVocabulary) {
  EXPECT_EQ(NormalizeOperatingSystem("Linux"), "linux");
  EXPECT_EQ(NormalizeOperatingSystem("Darwin"), "darwin");
  // riscv64 has no mapping and must come back unchanged.
  const struct {
    const char* machine;
    const char* name;
  } cases[] = {{"x86_64", "amd64"}, {"aarch64", "arm64"}, {"arm64", "arm64"},
               {"i686", "386"},     {"armv7l", "arm"},    {"riscv64", "riscv64"}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeArchitecture(c.machine), c.name) << c.machine;
}

TEST(SystemInfoTest, RunningSystemIsKnown) {
#if defined(__linux__)
  EXPECT_EQ(OperatingSystemName(), "linux");
#endif
#if defined(__x86_64__)
  EXPECT_EQ(ArchitectureName(), "amd64");
#elif defined(__aarch64__)
  EXPECT_EQ(ArchitectureName(), "arm64");
#endif
  EXPECT_FALSE(ReadSystemInfo().kernel_version.empty());
}

TEST(SystemInfoTest, CountsTheProcessorsTheThreadMayUse) {
  EXPECT_GE(UsableProcessors(), 1);
  // Holds the thread to one processor until the end of the test; the second count sees it because
  // UsableProcessors asks the scheduler on every call.
  const base::testing::OneProcessor pinned;
  EXPECT_EQ(UsableProcessors(), 1);
}

TEST(SystemInfoTest, ReadsProductFromOsRelease) {
  SystemInfo info;
  // VERSION_ID must win over VERSION, and PRETTY_NAME must not be taken for NAME.
  ParseOsRelease(
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "# comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION=\"12 (bookworm)\"\n"
      "VERSION_ID='12'\n"
      "ID=debian\n",
      info);
  EXPECT_EQ(info.product_name, "Debian GNU/Linux");
  EXPECT_EQ(info.product_version, "12");

  SystemInfo rolling;
  // No VERSION_ID, so VERSION is used; the last line has no newline.
  ParseOsRelease("NAME=Arch\\ Linux\nVERSION=rolling", rolling);
  EXPECT_EQ(rolling.product_name, "Arch Linux");
  EXPECT_EQ(rolling.product_version, "rolling");
}

}  // namespace
}  // namespace brendolax::utils
