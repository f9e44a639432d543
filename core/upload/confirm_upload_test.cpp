// What the confirmation of an upload writes while the library goes on around it: edits
// made here during the upload, and a sync that pulls the medium before the confirmation
// could record it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/testing/held_request.h"
#include "core/i18n/translations.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/search/index_service.h"
#include "core/sync/remote_sync_service.h"
#include "core/upload/testing/upload_fixture.h"

namespace brendolax::upload {
namespace {

using api::testing::FakeState;
using api::testing::Fault;

constexpr std::string_view kConfirm = "/api/v1/media/confirm-upload";

class ConfirmUploadTest : public ::testing::Test {
 protected:
  int64_t WaitingPhoto() {
    const std::string path = f_.media_dir() + "/sunset.jpg";
    EXPECT_TRUE(platform::testing::MakeJpeg(path, 400, 300));
    return f_.AddWaiting(path, 0);
  }
  // Uploads the medium and runs `meanwhile` while the answer to its confirmation is on
  // its way: the service has taken the medium, the library has not recorded it yet.
  base::Result<> UploadWhileTheConfirmationIsOnTheWire(int64_t id,
                                                       const std::function<void()>& meanwhile) {
    int nth = 1;
    for (const auto& request : f_.fake().service().Requests()) nth += request.path == kConfirm;
    f_.fake().With([&](FakeState& s) {
      s.faults.Add("PUT", std::string(kConfirm), nth, Fault{.applied = true, .hold = true});
    });
    base::Result<> uploaded;
    EXPECT_TRUE(api::testing::WhileHeld(
        f_.fake(), [&] { uploaded = f_.ImportAndUpload(id, observer_); }, meanwhile));
    return uploaded;
  }
  // The media stream pulled, and the local edits pushed, as a sync of the program does.
  std::unique_ptr<sync::RemoteSyncService> Sync() {
    std::shared_ptr<db::Repo> repo(&f_.repo(), [](db::Repo*) {});
    auto index =
        std::make_shared<search::IndexService>(*repo, f_.log().logger(), translations_,
                                               std::vector<std::shared_ptr<search::Indexer>>{}, 1);
    return std::make_unique<sync::RemoteSyncService>(sync::SyncServices{
        std::make_shared<api::ApiClient>(f_.fake().BaseUrl(), "sync-test", f_.log().logger()), repo,
        f_.log().logger(), f_.cache(), std::move(index)});
  }
  base::Result<sync::RemoteSyncStats> Pull() {
    return Sync()->SyncRemoteMediaChanges({}, nullptr, nullptr);
  }
  std::vector<db::Medium> Rows() {
    std::vector<db::Medium> rows;
    for (auto& [id, row] : f_.library().library().All()) rows.push_back(row);
    return rows;
  }

  i18n::Translations translations_;
  testing::UploadFixture f_;
  testing::RecordingUploadObserver observer_;
};

TEST_F(ConfirmUploadTest, ALikeAndATrashMadeWhileTheMediumUploadsStay) {
  const int64_t id = WaitingPhoto();
  const auto uploaded = UploadWhileTheConfirmationIsOnTheWire(id, [&] {
    const int64_t ids[] = {id};
    EXPECT_TRUE(f_.repo().SetMediaLikedBulk({}, ids, true));
    EXPECT_TRUE(f_.repo().SetMediaStateBulk({}, ids, db::kUploadStateTrashed));
  });
  ASSERT_TRUE(uploaded) << uploaded.error().Message();
  const db::Medium row = f_.Row(id);
  const api::MediaWithKey served = f_.fake().With([&](FakeState& s) {
    return *s.media.Get({api::ID::FromString(*row.remote_id)->Value(), 0});
  });
  // The service's own values, and the edits still to be pushed on its version.
  EXPECT_EQ(row.version, served.media.default_fields.version);
  EXPECT_EQ(std::tuple(row.state, row.liked, row.dirty), std::tuple(2, 1, 1));
  EXPECT_FALSE(served.media.liked);
}

TEST_F(ConfirmUploadTest, APullWhileTheConfirmationIsOnTheWireMatchesTheMediumToItsRow) {
  const int64_t id = WaitingPhoto();
  base::Result<sync::RemoteSyncStats> pulled = base::Error("not pulled");
  const auto uploaded = UploadWhileTheConfirmationIsOnTheWire(id, [&] { pulled = Pull(); });
  ASSERT_TRUE(uploaded) << uploaded.error().Message();
  ASSERT_TRUE(pulled) << pulled.error().Message();

  const std::vector<db::Medium> rows = Rows();
  ASSERT_EQ(rows.size(), 1u) << "one medium, one row";
  EXPECT_EQ(rows[0].id, id);
  EXPECT_TRUE(rows[0].remote_id);
  EXPECT_EQ(rows[0].local_reference, f_.media_dir() + "/sunset.jpg");
  EXPECT_EQ(rows[0].state, db::kUploadStateUploaded);
}

// A trash, or the trash emptied, while the confirmation is on the wire starts a sync that
// pulls the medium: the pull finds the upload in whatever state it is, so the medium stays
// one row, the confirmation records it, and the next push takes the trash to the service.
TEST_F(ConfirmUploadTest, AMediumTrashedWhileItsConfirmationIsOnTheWireStaysOneRowAndGoesTrashed) {
  struct Case {
    std::string name;
    bool emptied;
    int64_t state;
  };
  for (const Case& c : {Case{"trashed", false, db::kUploadStateTrashed},
                        Case{"trash emptied", true, db::kUploadStateTombstone}}) {
    const std::string path = f_.media_dir() + "/" + c.name + ".jpg";
    ASSERT_TRUE(platform::testing::MakeJpeg(path, c.emptied ? 420 : 400, 300));
    const int64_t id = f_.AddWaiting(path, 0);
    base::Result<sync::RemoteSyncStats> pulled = base::Error("not pulled");
    const auto uploaded = UploadWhileTheConfirmationIsOnTheWire(id, [&] {
      const int64_t ids[] = {id};
      EXPECT_TRUE(f_.repo().SetMediaStateBulk({}, ids, db::kUploadStateTrashed));
      if (c.emptied) {
        EXPECT_TRUE(f_.repo().EmptyTrash({}));
      }
      pulled = Pull();
    });
    ASSERT_TRUE(uploaded) << c.name << ": " << uploaded.error().Message();
    ASSERT_TRUE(pulled) << c.name << ": " << pulled.error().Message();

    std::vector<db::Medium> rows = Rows();
    std::erase_if(rows, [&](const db::Medium& row) { return row.file_name != c.name + ".jpg"; });
    ASSERT_EQ(rows.size(), 1u) << c.name << ": one medium, one row";
    EXPECT_EQ(rows[0].id, id) << c.name;
    EXPECT_EQ(std::tuple(rows[0].state, rows[0].dirty), std::tuple(c.state, 1)) << c.name;
    ASSERT_TRUE(rows[0].remote_id) << c.name;

    ASSERT_TRUE(Sync()->SyncLocalMediaChanges({}, nullptr));
    const api::MediaStatus served = f_.fake().With([&](FakeState& s) {
      return s.media.Get({api::ID::FromString(*rows[0].remote_id)->Value(), 0})
          ->media.default_fields.status;
    });
    EXPECT_EQ(static_cast<int64_t>(served), c.state) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::upload
