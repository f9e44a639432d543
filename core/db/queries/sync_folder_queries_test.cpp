/*
 * Checks the sync_folder statements on a library database that each test gets fresh through lib_.
 * Add and Get wrap the insert and the read by id, so that a test can work with plain SyncFolder
 * values. Both report a failed call as a test failure and then return a default SyncFolder, which
 * lets the test run on. The tests compare returned rows with rows read back, and look at
 * neighbouring folders to see that a statement touched only what it should.
 */
#include "core/db/queries/sync_folder_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/queries/testing/media_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using testing::FailsWithCode;
using testing::FailsWithNoRows;
using ::testing::Field;
using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::UnorderedElementsAre;

base::Context Bg() { return base::Context::Background(); }

class SyncFolderQueriesTest : public ::testing::Test {
 protected:
  SyncFolder Add(const std::string& directory, bool enabled = true) {
    auto folder = lib_.q().InsertSyncFolder(Bg(), {.directory = directory, .enabled = enabled});
    // The message after << is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(folder) << folder.error().Message();
    return folder ? *folder : SyncFolder{};
  }
  SyncFolder Get(int64_t id) {
    auto folder = lib_.q().GetSyncFolder(Bg(), id);
    EXPECT_TRUE(folder) << folder.error().Message();
    return folder ? *folder : SyncFolder{};
  }

  MediaLibrary lib_;
};

TEST_F(SyncFolderQueriesTest, ANewFolderIsNewUnscannedAndEmpty) {
  // Both rounds insert into the same database, so each needs its own directory to avoid the
  // uniqueness error.
  for (bool enabled : {true, false}) {
    const SyncFolder f = Add(enabled ? "/photos/on" : "/photos/off", enabled);
    EXPECT_GT(f.id, 0);
    EXPECT_EQ(f.status, "NEW");
    EXPECT_EQ(f.last_scan, std::nullopt);
    EXPECT_EQ(f.image_count + f.video_count + f.live_photo_count + f.ignored_count, 0);
    EXPECT_EQ(f.enabled, enabled);
    // Reads the row back, since the checks above only looked at what the insert returned.
    EXPECT_EQ(Get(f.id).directory, f.directory);
  }
}

TEST_F(SyncFolderQueriesTest, ADirectoryIsStoredOnce) {
  Add("/photos");
  // The directory alone makes the clash: the first row has another id, and the failed insert
  // leaves it as the only row.
  EXPECT_THAT(lib_.q().InsertSyncFolder(Bg(), {.directory = "/photos", .enabled = true}),
              FailsWithCode(SQLITE_CONSTRAINT_UNIQUE));
  auto all = lib_.q().GetSyncFolders(Bg());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 1u);
}

TEST_F(SyncFolderQueriesTest, IdsAreNeverGivenOutTwice) {
  const int64_t first = Add("/a").id;
  const int64_t second = Add("/b").id;
  ASSERT_TRUE(lib_.q().ClearSyncFolders(Bg()));
  // A plain integer key in SQLite could start again at 1 once the table is empty. Here the new id
  // must lie above the highest one used before: after ids 1 and 2, "/a" has to get at least 3.
  EXPECT_GT(Add("/a").id, second);
  ASSERT_TRUE(lib_.q().ClearAllSyncDirectories(Bg()));
  EXPECT_GT(Add("/c").id, first);
  auto all = lib_.q().GetSyncFolders(Bg());
  ASSERT_TRUE(all);
  EXPECT_THAT(*all, UnorderedElementsAre(Field(&SyncFolder::directory, "/c")));
}

TEST_F(SyncFolderQueriesTest, UpdatesChangeOnlyTheirColumnsOfOneFolder) {
  const int64_t id = Add("/a").id;
  const int64_t other = Add("/b").id;
  const base::Time scanned = base::Time::FromCivil(2025, 3, 4, 5, 6, 7, 891'000'000, 3600);

  ASSERT_TRUE(lib_.q().UpdateSyncFolderStatus(Bg(), {.status = "SCANNED", .id = id}));
  ASSERT_TRUE(lib_.q().UpdateSyncFolderLastScan(Bg(), {.last_scan = scanned, .id = id}));
  // Four different numbers, so that two counts bound in the wrong order would show up below.
  ASSERT_TRUE(lib_.q().UpdateSyncFolderCounts(
      Bg(),
      {.image_count = 1, .video_count = 2, .live_photo_count = 3, .ignored_count = 4, .id = id}));
  ASSERT_TRUE(lib_.q().UpdateSyncFolderEnabled(Bg(), {.enabled = false, .id = id}));

  const SyncFolder f = Get(id);
  EXPECT_EQ(f.status, "SCANNED");
  ASSERT_TRUE(f.last_scan);
  EXPECT_EQ(*f.last_scan, scanned);
  EXPECT_EQ(f.image_count, 1);
  EXPECT_EQ(f.video_count, 2);
  EXPECT_EQ(f.live_photo_count, 3);
  EXPECT_EQ(f.ignored_count, 4);
  EXPECT_FALSE(f.enabled);

  // The second folder still has its starting values, which shows that the updates kept to the row
  // with the given id.
  const SyncFolder untouched = Get(other);
  EXPECT_EQ(untouched.status, "NEW");
  EXPECT_EQ(untouched.last_scan, std::nullopt);
  EXPECT_TRUE(untouched.enabled);

  // Writing an absent time takes the folder back to the unscanned state.
  ASSERT_TRUE(lib_.q().UpdateSyncFolderLastScan(Bg(), {.last_scan = std::nullopt, .id = id}));
  EXPECT_EQ(Get(id).last_scan, std::nullopt);

  // A folder that is not there: no change, no error.
  EXPECT_TRUE(lib_.q().UpdateSyncFolderStatus(Bg(), {.status = "X", .id = 999}));
  EXPECT_TRUE(lib_.q().DeleteSyncFolder(Bg(), 999));
}

TEST_F(SyncFolderQueriesTest, ResetLastScanForgetsEveryScan) {
  // With no folder stored the reset has nothing to change and still succeeds.
  EXPECT_TRUE(lib_.q().ResetLastScan(Bg()));
  const base::Time scanned = base::Time::FromUnix(1'700'000'000);
  for (const char* dir : {"/a", "/b"}) {
    // Add runs while the argument is built, so each folder exists before its scan time is written.
    ASSERT_TRUE(lib_.q().UpdateSyncFolderLastScan(Bg(), {.last_scan = scanned, .id = Add(dir).id}));
  }
  ASSERT_TRUE(lib_.q().ResetLastScan(Bg()));
  auto all = lib_.q().GetSyncFolders(Bg());
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  for (const SyncFolder& f : *all) EXPECT_EQ(f.last_scan, std::nullopt) << f.directory;
}

TEST_F(SyncFolderQueriesTest, ReadsAndDeletesByIdOrExactDirectory) {
  const int64_t a = Add("/Photos").id;
  const int64_t b = Add("/photos/b").id;
  auto by_name = lib_.q().GetSyncFolderByName(Bg(), "/Photos");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->id, a);
  // Neither stored directory matches: "/Photos" differs in case, and "/photos/b" only begins with
  // the text.
  EXPECT_THAT(lib_.q().GetSyncFolderByName(Bg(), "/photos"), FailsWithNoRows());

  ASSERT_TRUE(lib_.q().DeleteSyncFolderByName(Bg(), "/photos"));  // other case: nothing
  ASSERT_TRUE(lib_.q().DeleteSyncFolderByName(Bg(), "/Photos"));
  EXPECT_THAT(lib_.q().GetSyncFolder(Bg(), a), FailsWithNoRows());
  ASSERT_TRUE(lib_.q().DeleteSyncFolder(Bg(), b));
  auto all = lib_.q().GetSyncFolders(Bg());
  ASSERT_TRUE(all);
  EXPECT_THAT(*all, IsEmpty());
}

}  // namespace
}  // namespace brendolax::db
