#include "core/facade/backup_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/testing/core_over_fake.h"
#include "core/app/testing/recording_observers.h"

namespace brendolax::facade {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingIntake final : public FolderIntake {
 public:
  explicit RecordingIntake(app::testing::CallLog& log) : log_(log) {}
  void InvalidateAllowedBuckets() override { log_.Add("intake", "InvalidateAllowedBuckets"); }
  base::Result<> RescanFolder(const base::Context&, const std::string& directory) override {
    log_.Add("intake", "RescanFolder " + directory);
    return base::Ok();
  }
  void UpdateSyncViewModelFromState() override {
    log_.Add("intake", "UpdateSyncViewModelFromState");
  }

 private:
  app::testing::CallLog& log_;
};

class BackupAreaTest : public ::testing::Test {
 protected:
  // A medium of the folder `bucket` in `state`.
  int64_t Add(db::UploadState state, std::string bucket = "/photos") {
    db::LocalUpload upload{.local_reference = bucket + "/" + std::to_string(++n_) + ".jpg",
                           .file_name = std::to_string(n_) + ".jpg",
                           .bucket = bucket};
    auto m = repo().AddIgnoredUpload(ctx_, upload);
    EXPECT_TRUE(m);
    if (state != db::kUploadStateIgnored) EXPECT_TRUE(repo().SetMediaState(ctx_, m->id, state));
    return m->id;
  }
  std::optional<int64_t> State(int64_t id) {
    auto m = repo().FindMediaById(ctx_, id);
    return m ? std::optional(m->state) : std::nullopt;
  }
  db::Repo& repo() { return *f_.core().repo(); }

  const base::Context ctx_ = base::Context::Background();
  int n_ = 0;
  app::testing::CoreOverFake f_;
  app::testing::CallLog calls_;
  RecordingIntake intake_{calls_};
  BackupArea area_{f_.core(), intake_};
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

TEST_F(BackupAreaTest, AFolderSwitchedOffLosesWhatIsNotUploadedAndOnIsScannedAgain) {
  auto none = area_.GetMediaSourceSyncDirectories(ctx_);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Size(), 0);

  const auto folder = repo().AddSyncDirectory(ctx_, "/photos", true).value();
  const int64_t queued = Add(db::kUploadStatePending);
  const int64_t ignored = Add(db::kUploadStateIgnored);
  const int64_t uploaded = Add(1);
  const int64_t elsewhere = Add(db::kUploadStatePending, "/other");

  ASSERT_TRUE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, folder.id, false));
  EXPECT_EQ(State(queued), std::nullopt);
  EXPECT_EQ(State(ignored), std::nullopt);
  EXPECT_EQ(State(uploaded), 1);
  EXPECT_EQ(State(elsewhere), db::kUploadStatePending);
  EXPECT_THAT(calls_.Take(), ElementsAre("intake InvalidateAllowedBuckets",
                                         "intake UpdateSyncViewModelFromState"));
  auto listed = area_.GetMediaSourceSyncDirectories(ctx_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->Size(), 1);
  EXPECT_FALSE(listed->Get(0)->enabled);

  ASSERT_TRUE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, folder.id, true));
  EXPECT_THAT(calls_.Take(),
              ElementsAre("intake InvalidateAllowedBuckets", "intake RescanFolder /photos",
                          "intake UpdateSyncViewModelFromState"));
}

TEST_F(BackupAreaTest, AFolderThatIsGoneChangesNothing) {
  EXPECT_FALSE(area_.SetMediaSourceSyncDirectoryEnabled(ctx_, 42, true));
  EXPECT_THAT(calls_.Take(), IsEmpty());
  EXPECT_TRUE(area_.WaitForCacheItems(ctx_));
}

}  // namespace
}  // namespace brendolax::facade
