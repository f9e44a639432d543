/*
 * Runs the watched-folder methods against a fixture database that is fresh for each test. The
 * cases follow a folder from its insert through updates and reset to its removal, and pin down
 * what happens when the id or the text matches no row. A trigger added to the database forces the
 * failures that ordinary calls do not produce.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// Members are built in the order they are declared, so f_ has to stay above repo_, which takes its
// reference from it.
class RepoSyncFoldersTest : public ::testing::Test {
 protected:
  const base::Context ctx_;
  testing::RepoFixture f_;
  Repo& repo_ = f_.repo();
};

TEST_F(RepoSyncFoldersTest, ANewFolderStartsUnscannedWithNoCounts) {
  // Added as disabled, so that the flag read back is seen to come from the argument.
  auto added = repo_.AddSyncDirectory(ctx_, "/home/a/Pictures", false);
  ASSERT_TRUE(added);
  auto read = repo_.GetSyncDirectory(ctx_, added->id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->directory, "/home/a/Pictures");
  EXPECT_EQ(read->status, "NEW");
  EXPECT_EQ(read->last_scan, std::nullopt);
  EXPECT_EQ(read->image_count + read->video_count + read->live_photo_count + read->ignored_count,
            0);
  EXPECT_FALSE(read->enabled);
}

TEST_F(RepoSyncFoldersTest, AFolderIsStoredOnce) {
  ASSERT_TRUE(repo_.AddSyncDirectory(ctx_, "/p", true));
  auto again = repo_.AddSyncDirectory(ctx_, "/p", true);
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsConstraintError(again.error()));
  // Optional matches whatever tests as true and can be dereferenced, so it checks for success and
  // looks at the value in one step.
  EXPECT_THAT(repo_.GetSyncDirectories(ctx_), ::testing::Optional(SizeIs(1)));
}

// Status, last scan and counts read the folder back and so report the missing row; the enabled
// flag and the delete do not, and succeed without changing anything.
TEST_F(RepoSyncFoldersTest, UpdatesOfAMissingFolder) {
  constexpr int64_t kMissing = 404;
  struct Case {
    std::string name;
    base::Result<> result;
    bool no_row;
  };
  // The calls run while this list is built, in the order written; the loop below only looks at
  // their results.
  const std::vector<Case> cases = {
      {"status", repo_.SetSyncDirectoryStatus(ctx_, kMissing, "SCANNED"), true},
      {"last scan", repo_.SetSyncDirectoryLastScan(ctx_, kMissing, f_.clock().Now()), true},
      {"counts", repo_.SetSyncDirectoryCounts(ctx_, kMissing, 1, 2, 3, 4), true},
      {"enabled", repo_.SetSyncDirectoryEnabled(ctx_, kMissing, false), false},
      {"delete", repo_.DeleteSyncDirectory(ctx_, kMissing), false},
  };
  for (const Case& c : cases) {
    if (c.no_row) {
      ASSERT_FALSE(c.result) << c.name;
      EXPECT_TRUE(c.result.error().Is(ErrNoRows())) << c.name;
    } else {
      EXPECT_TRUE(c.result) << c.name;
    }
  }
}

TEST_F(RepoSyncFoldersTest, UpdatesAndResetOfTheLastScan) {
  const int64_t id = repo_.AddSyncDirectory(ctx_, "/p", true)->id;
  const base::Time scanned = base::Time::FromUnix(1'700'000'000, 0, 3600);
  ASSERT_TRUE(repo_.SetSyncDirectoryStatus(ctx_, id, "SCANNED"));
  ASSERT_TRUE(repo_.SetSyncDirectoryLastScan(ctx_, id, scanned));
  // Four different counts, so that a mix-up of their order would show in the checks of the first
  // and the last.
  ASSERT_TRUE(repo_.SetSyncDirectoryCounts(ctx_, id, 1, 2, 3, 4));
  ASSERT_TRUE(repo_.SetSyncDirectoryEnabled(ctx_, id, false));
  EXPECT_EQ(repo_.GetSyncDirectory(ctx_, id)->last_scan, scanned);

  // Only the scan time may go. The values set above are checked again, because a reset that
  // rewrote the whole row would lose them.
  ASSERT_TRUE(repo_.ResetSyncFoldersLastScan(ctx_));
  const SyncFolder folder = *repo_.GetSyncDirectory(ctx_, id);
  EXPECT_EQ(folder.last_scan, std::nullopt);
  EXPECT_EQ(folder.status, "SCANNED");
  EXPECT_EQ(folder.image_count, 1);
  EXPECT_EQ(folder.ignored_count, 4);
  EXPECT_FALSE(folder.enabled);
}

TEST_F(RepoSyncFoldersTest, FoldersAreFoundAndRemovedByTheirExactText) {
  ASSERT_TRUE(repo_.AddSyncDirectory(ctx_, "/p/Photos", true));
  // One differs by a trailing slash, the other by case alone; neither may match.
  for (std::string_view other : {"/p/Photos/", "/p/photos"}) {
    auto found = repo_.GetSyncDirectoryByName(ctx_, other);
    ASSERT_FALSE(found) << other;
    EXPECT_TRUE(found.error().Is(ErrNoRows()));
  }
  // Another text matches no row, says so and leaves the folder.
  EXPECT_THAT(repo_.RemoveSyncDirectory(ctx_, "/p/photos"), ::testing::Optional(false));
  ASSERT_TRUE(repo_.GetSyncDirectoryByName(ctx_, "/p/Photos"));
  EXPECT_THAT(repo_.RemoveSyncDirectory(ctx_, "/p/Photos"), ::testing::Optional(true));
  // The repeated removal reports false rather than an error.
  EXPECT_THAT(repo_.RemoveSyncDirectory(ctx_, "/p/Photos"), ::testing::Optional(false));
  EXPECT_THAT(repo_.GetSyncDirectories(ctx_), ::testing::Optional(SizeIs(0)));
}

TEST_F(RepoSyncFoldersTest, AFailedUpdateNamesWhatItUpdated) {
  const int64_t id = repo_.AddSyncDirectory(ctx_, "/p", true)->id;
  // Aborts every update of the table. The folder exists, so the errors below come from the update
  // itself and not from a read-back that finds no row.
  f_.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON sync_folder BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The counts message carries the id, the enabled message does not. Both are checked up to the
  // colon, which leaves the wording of the cause open.
  EXPECT_THAT(repo_.SetSyncDirectoryCounts(ctx_, id, 1, 1, 1, 1).error().Message(),
              HasSubstr("error updating sync directory counts " + std::to_string(id) + ": "));
  EXPECT_THAT(repo_.SetSyncDirectoryEnabled(ctx_, id, false).error().Message(),
              HasSubstr("error updating sync directory enabled: "));
}

}  // namespace
}  // namespace brendolax::db
