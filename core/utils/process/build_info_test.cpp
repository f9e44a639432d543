/*
 * Checks how a stamp becomes a record, what the executable's own stamp holds, how a record prints,
 * and that the process-wide one can be replaced. Only the last test changes shared state, and it
 * puts the old record back.
 */
#include "core/utils/process/build_info.h"

#include <gtest/gtest.h>

#include "core/utils/process/system_info.h"

namespace brendolax::utils {
namespace {

TEST(BuildInfoTest, ShortensTheRevisionAndKeepsItsTime) {
  const BuildInfo info = BuildInfoFromStamp({.revision = "0123456789abcdefghijklmnopqrstuvwxyzABCD",
                                             .time = "2025-01-02T03:04:05Z",
                                             .version = "1.5.1",
                                             .toolchain_version = "12.2.0"});
  EXPECT_EQ(info.commit, "0123456");
  EXPECT_EQ(info.build_time, "2025-01-02T03:04:05Z");
  EXPECT_EQ(info.version, "1.5.1");
  EXPECT_EQ(info.operating_system, OperatingSystemName());
  EXPECT_EQ(info.architecture, ArchitectureName());
}

TEST(BuildInfoTest, ABuildWithoutGitIsUnknown) {
  // Revision and time stay empty strings here, just as the macros' defaults leave them.
  const BuildInfo info = BuildInfoFromStamp({.version = "1.5.1"});
  EXPECT_EQ(info.commit, "UNKNOWN");
  EXPECT_EQ(info.build_time, "UNKNOWN");
}

TEST(BuildInfoTest, OwnStampCarriesTheReleaseVersion) {
  const BuildInfo info = GetBuildInfo();
  // Holds only if the build defines BX_VERSION as 1.5.1, so this text has to change together with
  // the release version.
  EXPECT_EQ(info.version, "1.5.1");
  // Both forms are accepted, because the test may be built with or without a stamped revision.
  EXPECT_TRUE(info.commit == "UNKNOWN" || info.commit.size() == 7) << info.commit;
  EXPECT_FALSE(info.toolchain_version.empty());
}

TEST(BuildInfoTest, StringListsTheSixValuesInOrder) {
  const BuildInfo info{.commit = "0123456",
                       .build_time = "2025-01-02T03:04:05Z",
                       .version = "1.5.1",
                       .toolchain_version = "12.2.0",
                       .operating_system = "linux",
                       .architecture = "amd64"};
  // The compiler's name comes from ToolchainName(), so that the expected text fits both g++ and
  // clang++.
  EXPECT_EQ(info.String(),
            "os: linux, arch: amd64, version: 1.5.1, commit: 0123456, built on: "
            "2025-01-02T03:04:05Z, with " +
                std::string(ToolchainName()) + " version: 12.2.0");
}

TEST(BuildInfoTest, TheProcessRecordCanBeReplacedWhole) {
  const BuildInfo before = CurrentBuildInfo();
  BuildInfo release = before;
  release.version = "2.0.0";
  SetBuildInfo(release);
  // An EXPECT lets the test go on after a failure, so the old record is still restored below.
  EXPECT_EQ(CurrentBuildInfo().version, "2.0.0");
  SetBuildInfo(before);
}

}  // namespace
}  // namespace brendolax::utils
