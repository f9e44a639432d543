// The library screens over a real facade: what their delegates ask reaches the library
// and comes back to the screens.
#include "core/host/facade_delegate_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/testing/fake_service.h"
#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/host/build_view_models.h"
#include "core/host/grid_delegate.h"
#include "core/host/library_delegates.h"
#include "core/host/testing/recording_handler.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;

class FacadeDelegateCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::CoreOptions options;
    options.logger = log_.logger();
    options.leveler = log_.level();
    options.base_url = fake_.BaseUrl();
    options.tile_endpoint = fake_.BaseUrl();
    options.probe_text_recognition = false;
    auto built = facade::NewBrendolaxCore(
        platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), true), options);
    ASSERT_TRUE(built) << built.error().Message();
    facade_ = *std::move(built);
    auto host = BuildViewModels(log_.logger(), "1.5.1", "cli", *facade_->core().repo(),
                                facade_->core().translations());
    ASSERT_TRUE(host) << host.error().Message();
    host_ = *std::move(host);
    InstallLibraryDelegates(host_->models(), *facade_);
  }
  void TearDown() override {
    if (host_) host_->Close();
    host_.reset();
    if (facade_) (void)facade_->Close();
  }
  db::Repo& repo() { return *facade_->core().repo(); }
  int64_t AddMedium(int64_t state) {
    const auto added = repo().InsertNotImported(
        base::Context::Background(), {.local_reference = base::Sprintf("local-%d", state),
                                      .file_name = "a.jpg",
                                      .state = state});
    EXPECT_TRUE(added) << added.error().Message();
    return added ? added->id : 0;
  }

  base::testing::TempFolder folder_;
  base::LogCapture log_;
  api::testing::FakeService fake_;
  std::unique_ptr<facade::BrendolaxCore> facade_;
  std::unique_ptr<ViewModels> host_;
};

TEST_F(FacadeDelegateCoreTest, AnAlbumCreatedOnItsScreenIsListedByTheBrowser) {
  const auto created = std::make_shared<testing::RecordingHandler<CreateAlbumState>>();
  const int64_t create = host_->AcquireViewModel("create_album", "", created);
  CreateAlbumEvent event;
  event.set_event_type("create_normal");
  event.set_album_name("Rome");
  ASSERT_TRUE(host_->SendEventByID(create, event.SerializeAsString()));
  ASSERT_TRUE(created->WaitFor(
      [](const CreateAlbumState& s) { return s.phase() == CREATE_ALBUM_PHASE_SUCCESS; }));

  FacadeDelegateCore core(*facade_);
  const auto entries = core.GetCollectionsAtPath("");
  ASSERT_TRUE(entries) << entries.error().Message();
  ASSERT_EQ(entries->size(), 1u);
  ASSERT_TRUE((*entries)[0].collection);
  EXPECT_EQ((*entries)[0].collection->id, created->Last().collection_id());
  EXPECT_EQ((*entries)[0].collection->name, "Rome");
  host_->ReleaseViewModel(create);
}

TEST_F(FacadeDelegateCoreTest, GridActionsChangeTheLibrary) {
  const int64_t id = AddMedium(1);
  GridDelegate grid(std::make_shared<FacadeDelegateCore>(*facade_), {});
  ASSERT_TRUE(grid.LikeItems({id}));
  EXPECT_TRUE(grid.GetItem(id).liked);
  ASSERT_TRUE(grid.HideItems({id}));
  EXPECT_TRUE(grid.GetItem(id).hidden);
  EXPECT_FALSE(grid.MediaItemHasCollections(id));
}

TEST_F(FacadeDelegateCoreTest, AMediumTakenOffTheQueueLeavesTheUploadScreen) {
  const int64_t id = AddMedium(-5);
  screens::UploadViewModel& upload = *host_->models().upload;
  upload.AddItem(id, 0, -5, "a.jpg", "", 10);
  ASSERT_TRUE(facade_->areas().library().actions().IgnoreUploadItem(id));
  EXPECT_EQ(upload.Render().items_size(), 0);
}

}  // namespace
}  // namespace brendolax::host
