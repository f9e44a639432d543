/*
 * Tests SyncFolders against the repository of the intake fixture, checking both the stored records
 * and the log. Each test gets a fresh fixture, and the log checks matter as much as the results:
 * failures must leave their own line, while a missing row on delete must leave none.
 */
#include "core/intake/sync_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/intake/testing/intake_fixture.h"

namespace brendolax::intake {
namespace {

const base::Context& kFoldersCtx = base::Context::Background();

class SyncFoldersTest : public ::testing::Test {
 protected:
  testing::IntakeFixture f_;
  // Declared after the fixture, whose repository and logger it is built from.
  SyncFolders folders_{f_.shared_repo(), f_.log().logger()};
};

TEST_F(SyncFoldersTest, AFolderIsAddedOnceAndRemovedByPath) {
  auto added = folders_.AddSyncDirectory(kFoldersCtx, "/photos");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->enabled);
  EXPECT_EQ(added->status, "NEW");
  EXPECT_FALSE(added->last_scan);

  EXPECT_FALSE(folders_.AddSyncDirectory(kFoldersCtx, "/photos"));
  const auto line = f_.log().Find("Error trying to add new directory");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Attr("path"), "/photos");
  EXPECT_TRUE(line->HasAttr("err"));

  // Optional looks at the flag inside a successful result, so a failed call would match neither
  // true here nor false on the second removal.
  EXPECT_THAT(folders_.RemoveSyncDirectory(kFoldersCtx, "/photos"), ::testing::Optional(true));
  EXPECT_TRUE(folders_.GetSyncDirectories(kFoldersCtx)->empty());
  EXPECT_THAT(folders_.RemoveSyncDirectory(kFoldersCtx, "/photos"), ::testing::Optional(false));
}

TEST_F(SyncFoldersTest, AnUpdateStoresCountsScanAndStatusAndKeepsAScanItLacks) {
  const int64_t id = folders_.AddSyncDirectory(kFoldersCtx, "/photos")->id;
  const base::Time scanned = base::Time::ParseRFC3339("2026-03-04T05:06:07Z").value();
  ASSERT_TRUE(folders_.UpdateSyncDirectoryLastScan(kFoldersCtx, id, scanned));

  // Leaves last_scan unset, so the update must skip the scan write; the time checked below is the
  // one stored by the separate call before.
  db::SyncFolder update{.id = id,
                        .status = "SCANNED",
                        .image_count = 3,
                        .video_count = 2,
                        .live_photo_count = 1,
                        .ignored_count = 4};
  ASSERT_TRUE(folders_.UpdateSyncDirectory(kFoldersCtx, update));
  const db::SyncFolder stored = folders_.GetSyncDirectories(kFoldersCtx)->at(0);
  EXPECT_EQ(stored.status, "SCANNED");
  EXPECT_EQ(stored.image_count, 3);
  EXPECT_EQ(stored.ignored_count, 4);
  ASSERT_TRUE(stored.last_scan);
  EXPECT_EQ(stored.last_scan->Unix(), scanned.Unix());

  // An id without a row fails at the first step and stores nothing further.
  update.id = 999;
  // The counts are written first and fail for id 999, so the status step is never reached and its
  // log line must be absent.
  EXPECT_FALSE(folders_.UpdateSyncDirectory(kFoldersCtx, update));
  EXPECT_TRUE(f_.log().Has(base::kLevelError, "Error trying to update counts"));
  EXPECT_FALSE(f_.log().Find("Error trying to update dir status"));
}

// Deleting id 404 matches no row, which is not logged as an error. The lookup gives an empty name
// for that id and the stored name once a medium exists.
TEST_F(SyncFoldersTest, DeletingAMissingFolderAndNamingAMissingMediumAreQuiet) {
  folders_.DeleteSyncDirectory(kFoldersCtx, 404);
  EXPECT_FALSE(f_.log().Find("Error trying to delete dir"));
  EXPECT_EQ(folders_.GetFilenameByMediaId(kFoldersCtx, 404), "");
  const int64_t id = f_.library().library().Insert(
      db::Medium{.local_reference = "/a/IMG_1.jpg", .file_name = "IMG_1.jpg"});
  EXPECT_EQ(folders_.GetFilenameByMediaId(kFoldersCtx, id), "IMG_1.jpg");
}

}  // namespace
}  // namespace brendolax::intake
