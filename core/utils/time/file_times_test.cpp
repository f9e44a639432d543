/*
 * Checks how the latest and the earliest of a file's times are picked, first on hand-built values,
 * where the birth time may be absent, then on a temporary file whose modification time is moved
 * far into the past or the future. Both lookups must also report an error for a path that does not
 * exist.
 */
#include "core/utils/time/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brendolax::utils {
namespace {

using base::Time;

TEST(FileTimesTest, PicksAmongChangeModificationAndBirth) {
  const Time t1 = Time::FromUnix(1000), t2 = Time::FromUnix(2000), t3 = Time::FromUnix(3000);
  const struct {
    FileTimes times;
    Time latest, earliest;
  } cases[] = {
      {{.changed = t2, .modified = t3, .born = t1}, t3, t1},
      {{.changed = t3, .modified = t2, .born = std::nullopt}, t3, t2},
      {{.changed = t2, .modified = t1, .born = t3}, t3, t1},
      {{.changed = t2, .modified = t2, .born = std::nullopt}, t2, t2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LatestFileTime(c.times), c.latest);
    EXPECT_EQ(EarliestFileTime(c.times), c.earliest);
  }
}

class FileTimesOnDiskTest : public testing::Test {
 protected:
  void SetUp() override { std::ofstream(path_) << "x"; }
  void TearDown() override { std::filesystem::remove(path_); }
  // Access and modification time get the same second, but just the second entry, the modification
  // time, carries 500 nanoseconds. A result ending in 500 therefore shows that this one was read,
  // and to the nanosecond.
  void SetModified(int64_t unix_seconds) {
    const struct timespec times[2] = {{unix_seconds, 0}, {unix_seconds, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }
  // The process id keeps test processes that run at the same time off each other's file.
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("file_times_test_" + std::to_string(getpid())))
          .string();
};

TEST_F(FileTimesOnDiskTest, AnOldModificationTimeIsTheOldest) {
  SetModified(978'307'200);  // 2001-01-01, before the file's change and birth
  const Time oldest = OldestTime(path_).value();
  EXPECT_EQ(oldest, Time::FromUnix(978'307'200, 500));
  EXPECT_EQ(oldest.OffsetSeconds(), 0);
  EXPECT_GT(MostRecentUpdate(path_).value(), oldest);
}

TEST_F(FileTimesOnDiskTest, AFutureModificationTimeIsTheMostRecent) {
  SetModified(4'102'444'800);  // 2100-01-01
  EXPECT_EQ(MostRecentUpdate(path_).value(), Time::FromUnix(4'102'444'800, 500));
  // The change time stays at the moment of the test, so the oldest time is still well before 2100.
  EXPECT_LT(OldestTime(path_).value(), Time::FromUnix(4'102'444'800));
}

TEST(FileTimesErrorTest, AMissingPathFails) {
  const auto t = MostRecentUpdate("/nonexistent/file");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Message(), "stat /nonexistent/file: no such file or directory");
  EXPECT_FALSE(OldestTime("/nonexistent/file"));
}

}  // namespace
}  // namespace brendolax::utils
