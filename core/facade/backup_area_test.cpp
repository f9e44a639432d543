/*
 * Exercises BackupArea on a core built by CoreOverFake and judges it by the rows and log text it
 * leaves behind. Add plants a medium in a chosen state and State reads it back, before or after a
 * queueing call or a folder switch. The folder test also plays the command line's part, feeding
 * what the desktop platform's scan finds back into the area. Each test gets a fresh fixture, so
 * counters and members start anew.
 */
#include "core/facade/backup_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/testing/core_over_fake.h"
#include "core/app/testing/recording_observers.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::facade {
namespace {

using ::testing::HasSubstr;

class BackupAreaTest : public ::testing::Test {
 protected:
  // A medium of the folder `bucket` in `state`.
  int64_t Add(db::UploadState state, std::string bucket = "/photos") {
    // Braced initialisers run left to right, so the reference raises n_ and the file name reuses
    // that number: the first call gives /photos/1.jpg and 1.jpg. Only a row is made, no file on
    // disk.
    db::LocalUpload upload{.local_reference = bucket + "/" + std::to_string(++n_) + ".jpg",
                           .file_name = std::to_string(n_) + ".jpg",
                           .bucket = bucket};
    auto m = repo().AddIgnoredUpload(ctx_, upload);
    EXPECT_TRUE(m);
    if (state != db::kUploadStateIgnored) {
      EXPECT_TRUE(repo().SetMediaState(ctx_, m->id, state));
    }
    return m->id;
  }
  // Gives nullopt when no medium is found, which is how a test sees that one was deleted.
  std::optional<int64_t> State(int64_t id) {
    auto m = repo().FindMediaById(ctx_, id);
    return m ? std::optional(m->state) : std::nullopt;
  }
  db::Repo& repo() { return *f_.core().repo(); }

  const base::Context ctx_ = base::Context::Background();
  int n_ = 0;
  // Members are built in this order and destroyed in reverse. core_ refers into f_, and intake_
  // and area_ are built from core_, so f_ must stay ahead of them.
  app::testing::CoreOverFake f_;
  app::Core& core_ = f_.core();
  intake::CoreIntake intake_{core_, core_, core_, nullptr, nullptr};
  BackupArea area_{core_, core_, intake_};
};

TEST_F(BackupAreaTest, QueuesMediaNotUploadedAndStopsAtTheFirstMissingId) {
  const int64_t uploaded = Add(1);
  ASSERT_TRUE(area_.AddToBackup(uploaded));
  EXPECT_EQ(State(uploaded), 1);
  auto missing = area_.AddToBackup(999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "could not find media with id: 999");

  const int64_t a = Add(db::kUploadStateIgnored);
  const int64_t b = Add(db::kUploadStateIgnored);
  const int64_t c = Add(db::kUploadStateIgnored);
  EXPECT_FALSE(area_.AddToBackupBulk(VectorIDList({a, b, 999, c})));
  EXPECT_EQ(State(a), db::kUploadStatePending);
  EXPECT_EQ(State(b), db::kUploadStatePending);
  EXPECT_EQ(State(c), db::kUploadStateIgnored);
  EXPECT_TRUE(area_.AddToBackupBulk(VectorIDList({})));
}

TEST_F(BackupAreaTest, AWatchedFolderIsScannedIntoTheLibraryAndSwitchedOffAndOnAgain) {
  auto none = area_.GetMediaSourceSyncDirectories(ctx_);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Size(), 0);

  // The command line's part: the folder added, handed to the desktop platform with
  // the facade's scan-time callback, and every new file of a scan taken in.
  const std::string dir = f_.folder().path() + "/watched";
  const std::string first = f_.folder().Write("watched/Trip/a.jpg", "a");
  const db::SyncFolder folder = area_.AddSyncDirectory(ctx_, dir).value();
  // The cast to a reference throws std::bad_cast if the host is not the desktop platform, so the
  // test fails here and not later with a null pointer.
  auto& desktop = dynamic_cast<platform::DesktopPlatform&>(f_.core().host());
  desktop.SetDirectories({{.ID = folder.id, .Path = dir}});
  desktop.SetDirectoryLastScan = [this](const base::Context& ctx, int64_t id, base::Time at) {
    return area_.UpdateSyncDirectoryLastScan(ctx, id, at);
  };
  ASSERT_TRUE(desktop.ScanForNewItems(
      ctx_, base::Time(), [this](const base::Context& ctx, platform::LocalMediaItem item) {
        return area_.AddLocalMediaItem(ctx, item.LocalReference, item.DateAdded, item.Type,
                                       item.Collection);
      }));
  const std::optional<db::Medium> scanned = repo().FindMediaByLocalReference(ctx_, first);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->local_bucket, "Trip");
  EXPECT_TRUE(area_.GetSyncDirectories(ctx_)->at(0).last_scan);

  // Switched off, the folder's media not on the service go (its media carry their
  // own folder below it as bucket, so only media filed under its path would).
  const int64_t queued = Add(db::kUploadStatePending, dir);
  const int64_t uploaded = Add(1, dir);
  ASSERT_TRUE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, folder.id, false));
  EXPECT_EQ(State(queued), std::nullopt);
  EXPECT_EQ(State(uploaded), 1);
  EXPECT_TRUE(repo().FindMediaByLocalReference(ctx_, first));
  auto listed = area_.GetMediaSourceSyncDirectories(ctx_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->Size(), 1);
  EXPECT_FALSE(listed->Get(0)->enabled);

  // Switched on, it is rescanned: a file added meanwhile comes in.
  const std::string second = f_.folder().Write("watched/b.jpg", "b");
  // No wait follows, so the rescan must have finished by the time the call returns.
  ASSERT_TRUE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, folder.id, true));
  EXPECT_TRUE(repo().FindMediaByLocalReference(ctx_, second));
}

TEST_F(BackupAreaTest, TheConnectionIsKeptAndAnUnknownOneIsRecordedAsACrash) {
  area_.SetConnectionType("wifi");
  EXPECT_EQ(f_.core().last_connection_type(), "wifi");
  area_.SetConnectionType("satellite");
  EXPECT_EQ(f_.core().last_connection_type(), "wifi");
  EXPECT_THAT(f_.log().Text(), HasSubstr("invalid connection type: satellite"));
}

TEST_F(BackupAreaTest, AFolderThatIsGoneChangesNothing) {
  // This test adds no folder, so id 42 matches none and the call must return an error.
  EXPECT_FALSE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, 42, true));
}

}  // namespace
}  // namespace brendolax::facade
