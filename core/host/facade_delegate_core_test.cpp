// The library screens over a real facade: what their delegates ask reaches the library
// and comes back to the screens.
#include "core/host/facade_delegate_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/api/testing/fake_service.h"
#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/queries/medium.h"
#include "core/host/build_view_models.h"
#include "core/host/grid_delegate.h"
#include "core/host/library_delegates.h"
#include "core/host/testing/facade_host_fixture.h"
#include "core/host/testing/host_fixture.h"
#include "core/host/testing/recording_handler.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/search/indexer.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Wires a real facade, its view models and the installed delegates over a temporary folder and a
// fake service. Tests can therefore drive a screen by events, or build their own adapter on the
// same facade and compare what both see.
class FacadeDelegateCoreTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the view models need the facade's repo and translations, and
  // the delegates need both the models and the facade. A failed ASSERT leaves SetUp early with the
  // later pointers still null, which TearDown allows for.
  void SetUp() override {
    app::CoreOptions options;
    options.logger = log_.logger();
    options.leveler = log_.level();
    // Service and tile requests both go to the fake server, so the tests need no network.
    options.base_url = fake_.BaseUrl();
    options.tile_endpoint = fake_.BaseUrl();
    options.probe_text_recognition = false;
    auto built = facade::NewBrendolaxCore(
        platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), true), options);
    ASSERT_TRUE(built) << built.error().Message();
    facade_ = *std::move(built);
    const facade::ScreenSources sources = facade_->Sources();
    auto host = BuildViewModels(log_.logger(), "1.5.1", "cli", sources.repo, sources.translations);
    ASSERT_TRUE(host) << host.error().Message();
    host_ = *std::move(host);
    InstallLibraryDelegates(host_->models(), *facade_);
    facade_->AttachViewModels(host_->models());
  }
  // Runs against the order of SetUp: the facade lets go of the view models before they are closed
  // and destroyed, and it closes last because the installed delegates still refer to it. The null
  // checks cover a SetUp that stopped halfway.
  void TearDown() override {
    if (facade_) facade_->DetachViewModels();
    if (host_) host_->Close();
    host_.reset();
    if (facade_) (void)facade_->Close();
  }
  db::Repo& repo() { return facade_->Sources().repo; }
  // The local reference is built from the state, so state 1 gives "local-1"; two media with the
  // same state in one test would share a reference. Failure is reported with EXPECT, since ASSERT
  // cannot be used in a function returning a value, and the id is then 0.
  int64_t AddMedium(int64_t state) {
    const auto added = repo().InsertNotImported(
        base::Context::Background(), {.local_reference = base::Sprintf("local-%d", state),
                                      .file_name = "a.jpg",
                                      .state = state});
    EXPECT_TRUE(added) << added.error().Message();
    return added ? added->id : 0;
  }

  // Members are destroyed in reverse order, so the folder, log and fake service outlive the facade
  // that was built on them.
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  api::testing::FakeService fake_;
  std::unique_ptr<facade::BrendolaxCore> facade_;
  std::unique_ptr<ViewModels> host_;
};

// Creates the album through screen events and reads it back through the adapter, so both routes
// have to meet in the same store.
TEST_F(FacadeDelegateCoreTest, AnAlbumCreatedOnItsScreenIsListedByTheBrowser) {
  const auto created = std::make_shared<testing::RecordingHandler<CreateAlbumState>>();
  const int64_t create = host_->AcquireViewModel("create_album", "", created);
  CreateAlbumEvent event;
  event.set_event_type("create_normal");
  event.set_album_name("Rome");
  ASSERT_TRUE(host_->SendEventByID(create, event.SerializeAsString()));
  // The event's success only says it was accepted; the album is there once the state reaches the
  // success phase.
  ASSERT_TRUE(created->WaitFor(
      [](const CreateAlbumState& s) { return s.phase() == CREATE_ALBUM_PHASE_SUCCESS; }));

  // A fresh adapter, apart from the installed delegates, shows that the album comes from the
  // facade and not from anything an adapter remembers.
  FacadeDelegateCore core(*facade_);
  const auto entries = core.GetCollectionsAtPath("");
  ASSERT_TRUE(entries) << entries.error().Message();
  ASSERT_EQ(entries->size(), 1u);
  // An entry need not carry a collection, so this is checked before the dereferences below.
  ASSERT_TRUE((*entries)[0].collection);
  EXPECT_EQ((*entries)[0].collection->id, created->Last().collection_id());
  EXPECT_EQ((*entries)[0].collection->name, "Rome");
  host_->ReleaseViewModel(create);
}

// Each action is read back through GetItem, which asks the facade again, so the test sees the
// stored flags and not just a successful return.
TEST_F(FacadeDelegateCoreTest, GridActionsChangeTheLibrary) {
  const int64_t id = AddMedium(1);
  GridDelegate grid(std::make_shared<FacadeDelegateCore>(*facade_), {});
  ASSERT_TRUE(grid.LikeItems({id}));
  EXPECT_TRUE(grid.GetItem(id).liked);
  ASSERT_TRUE(grid.HideItems({id}));
  EXPECT_TRUE(grid.GetItem(id).hidden);
  EXPECT_FALSE(grid.MediaItemHasCollections(id));
}

// The upload screen gets its item directly, with the same id and state as the stored row. Render
// is checked without waiting, so the removal has to reach the attached view model before
// IgnoreUploadItem returns.
TEST_F(FacadeDelegateCoreTest, AMediumTakenOffTheQueueLeavesTheUploadScreen) {
  const int64_t id = AddMedium(-5);
  screens::UploadViewModel& upload = *host_->models().upload;
  upload.AddItem(id, 0, -5, "a.jpg", "", 10);
  ASSERT_TRUE(facade_->IgnoreUploadItem(id));
  EXPECT_EQ(upload.Render().items_size(), 0);
}

// The library screens over a logged-in facade with every view model wired, as a shell
// opens them.
class LibraryScreensTest : public ::testing::Test {
 protected:
  // The account has to be stored before Open, so that the facade finds it and starts logged in.
  LibraryScreensTest() {
    f_.StoreAccount();
    f_.Open();
  }

  const base::Context ctx_ = base::Context::Background();
  db::Repo& repo() { return f_.repo(); }
  // A medium the service holds, with its metadata record.
  int64_t RemoteMedium(std::string remote_id, int64_t type, const api::MediaMetaData& record) {
    auto added = repo().InsertRemoteMedia(ctx_, {.remote_id = std::move(remote_id),
                                                 .file_name = record.name,
                                                 .type = type,
                                                 .meta_data = db::EncodeMetaData(record).value(),
                                                 .updated_at = base::Time::Now()});
    EXPECT_TRUE(added) << added.error().Message();
    return added ? added->id : 0;
  }
  // A file of the host, as the medium's local reference.
  std::string LocalFile(int64_t id, std::string_view name) {
    const std::string path = f_.folder().path() + "/" + std::string(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the row refers to it. Its content is no real picture; the tests compare just the path.
    std::ofstream(path) << "jpeg";
    EXPECT_TRUE(repo().SetMediaLocalReferenceById(ctx_, id, path));
    return path;
  }
  // A person is a cluster with at least one face, so an embedding on the given medium is stored
  // along with the name. The vector is the same for each person, as these tests never match faces.
  int64_t Person(std::string_view name, int64_t medium) {
    const auto person = repo().InsertCluster(ctx_, name);
    if (!person) {
      ADD_FAILURE() << person.error().Message();
      return 0;
    }
    const db::FaceEmbedding face{.media_id = medium,
                                 .embedding = std::vector<float>(128, 0.1f),
                                 .model = 1,
                                 .representation = "1920le",
                                 .cluster_id = person->id};
    // Passes the single face as a span of one element, without building a vector.
    EXPECT_TRUE(repo().InsertFaceEmbeddingsBulk(ctx_, {&face, 1}, false));
    return person->id;
  }
  // State has to be named by the caller, while Event is deduced from the argument. The handler
  // returned records the states the screen sends.
  template <class State, class Event>
  std::shared_ptr<testing::RecordingHandler<State>> Open(std::string_view screen,
                                                         const Event& event) {
    auto handler = std::make_shared<testing::RecordingHandler<State>>();
    const int64_t id = f_.host().AcquireViewModel(std::string(screen), "", handler);
    EXPECT_GT(id, 0) << screen;
    Send(id, event);
    // Remembered for the release in TearDown; right after Open, acquired_.back() is the id of the
    // screen just opened.
    acquired_.push_back(id);
    return handler;
  }
  template <class Event>
  void Send(int64_t id, const Event& event) {
    const base::Result<> sent = f_.host().SendEventByID(id, testing::Wire(event));
    EXPECT_TRUE(sent) << sent.error().Message();
  }
  // Releases the screens while f_ still holds the host; gtest calls this before the fixture's
  // members are destroyed.
  void TearDown() override {
    for (const int64_t id : acquired_) f_.host().ReleaseViewModel(id);
  }

  testing::FacadeHostFixture f_;
  std::vector<int64_t> acquired_;
};

// Follows one medium from its stored record through GetMetaData and GetViewerPageSource to the
// viewer's state.
TEST_F(LibraryScreensTest, TheViewerShowsTheDetailsAndTheHostsFileOfAMedium) {
  const int64_t id =
      RemoteMedium("9001", 0,
                   {.name = "sea.jpg",
                    .height = 80,
                    .width = 100,
                    .gps_coords = api::GpsCoordinates{.latitude = 48.2, .longitude = 16.37},
                    .timestamp = base::Time::FromUnix(1700000000),
                    .description = "waves"});
  const std::string file = LocalFile(id, "sea.jpg");

  ViewerEvent open;
  open.set_openitem(id);
  const auto viewer = Open<ViewerState>("viewer", open);
  ASSERT_TRUE(viewer->WaitFor([](const ViewerState& s) {
    return s.metadata().name() == "sea.jpg";
  })) << viewer->Last().DebugString();
  const ViewerState shown = viewer->Last();
  // Width comes first in the text, although the record above sets height 80 before width 100.
  EXPECT_EQ(shown.metadata().dimensions(), "100x80");
  EXPECT_EQ(shown.metadata().description(), "waves");
  EXPECT_TRUE(shown.metadata().hasgps());
  // The record keeps the position in single precision.
  EXPECT_NEAR(shown.metadata().gpslatitude(), 48.2, 1e-5);
  // Near 48.2 neighbouring floats lie about 3.8e-6 apart, so rounding shifts the value by at most
  // about 1.9e-6, well within the 1e-5 allowed; near 16.37 the steps are half as wide.
  EXPECT_NEAR(shown.metadata().gpslongitude(), 16.37, 1e-5);
  EXPECT_FALSE(shown.metadata().date().empty());
  // The local file wins over a cached picture, and a page with a locator is not loading.
  EXPECT_EQ(shown.currentpage().medialocator(), file);
  EXPECT_FALSE(shown.currentpage().loading());
}

TEST_F(LibraryScreensTest, AFileGoneFromTheHostIsForgottenAndAVideoStreamsFromThePlaylist) {
  const int64_t gone = RemoteMedium("9001", 0, {.name = "gone.jpg"});
  const std::string file = LocalFile(gone, "gone.jpg");
  // Removed after the reference was stored, so the row now points at a file that does not exist.
  std::filesystem::remove(file);
  const int64_t video = RemoteMedium("9002", 1, {.name = "clip.mp4"});
  GridDelegate grid(std::make_shared<FacadeDelegateCore>(f_.facade()), {});

  grid.PrefetchViewerMedia(gone);
  EXPECT_EQ(repo().FindMediaById(ctx_, gone)->local_reference, std::nullopt);
  // Exactly one line: the prefetch cleared the reference once.
  EXPECT_EQ(f_.LogLines("cleared stale local media reference"), 1);

  const viewmodels::ViewerPageSource page = grid.GetViewerPageSource(video);
  // The video has no local file, so its locator is the playlist URL, which carries the service's
  // id 9002 and not the row id.
  EXPECT_THAT(page.media_locator, HasSubstr("/api/v1/hls/rep?id=9002&token="));
  EXPECT_FALSE(page.loading);
}

// One medium carries a year label and two persons, enough to fill both search screens; the person
// category is then edited through events.
TEST_F(LibraryScreensTest, TheSearchScreensListTheLibraryAndRenameAndMergePersons) {
  const int64_t medium = f_.Medium("a");
  const auto year = repo().InsertSearchLabel(ctx_, 0, search::kLabelTypeTime, "2023", 0, true);
  ASSERT_TRUE(year) << year.error().Message();
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, year->id, medium));
  const int64_t anna = Person("Anna", medium);
  const int64_t unnamed = Person("Unnamed", medium);

  SearchCategoriesEvent refresh;
  refresh.set_refresh(true);
  const auto categories = Open<SearchCategoriesState>("search_categories", refresh);
  // Early states may come without the years category, so the wait looks for the full match instead
  // of checking the first state.
  ASSERT_TRUE(categories->WaitFor([&](const SearchCategoriesState& s) {
    for (const SearchCategoryItem& c : s.categories()) {
      if (c.id() == "years" && c.samples_size() == 1 && c.samples(0).name() == "2023" &&
          c.samples(0).media_id() == medium)
        return true;
    }
    return false;
  })) << categories->Last().DebugString();

  const auto names = [](const SearchCategoryDetailState& s) {
    std::vector<std::string> out;
    for (const SearchSampleItem& sample : s.samples()) out.push_back(sample.name());
    return out;
  };
  SearchCategoryDetailEvent load;
  load.mutable_load_category()->set_category_id("person");
  const auto detail = Open<SearchCategoryDetailState>("search_category_detail", load);
  // The sample count alone could match a state that is still loading, so both conditions are
  // needed.
  ASSERT_TRUE(detail->WaitFor([&](const SearchCategoryDetailState& s) {
    return !s.is_loading() && s.samples_size() == 2;
  })) << detail->Last().DebugString();
  const int64_t screen = acquired_.back();

  // Each reload after an edit shows the edit: the screen's samples were dropped.
  SearchCategoryDetailEvent rename;
  rename.mutable_update_sample()->set_sample_id(anna);
  rename.mutable_update_sample()->set_new_name("Anne");
  Send(screen, rename);
  ASSERT_TRUE(detail->WaitFor([&](const SearchCategoryDetailState& s) {
    // The state before the rename also had two samples and was not loading; the count of "Anne" is
    // what tells the reloaded state from it.
    return !s.is_loading() && s.samples_size() == 2 && std::ranges::count(names(s), "Anne") == 1;
  })) << detail->Last().DebugString();
  EXPECT_THAT(names(detail->Last()), UnorderedElementsAre("Anne", "Unnamed"));

  // The unnamed person is selected first on purpose, so that selection order and expected survivor
  // disagree.
  for (const int64_t person : {unnamed, anna}) {
    SearchCategoryDetailEvent select;
    select.set_toggle_selection(person);
    Send(screen, select);
  }
  // Both selections have to show before the merge is sent, as it acts on the selected persons.
  ASSERT_TRUE(detail->WaitFor(
      [](const SearchCategoryDetailState& s) { return s.selected_ids_size() == 2; }));
  SearchCategoryDetailEvent merge;
  merge.set_merge_persons(true);
  Send(screen, merge);
  ASSERT_TRUE(detail->WaitFor([](const SearchCategoryDetailState& s) {
    return !s.is_loading() && s.samples_size() == 1;
  })) << detail->Last().DebugString();
  // The named person takes the other in, whichever was chosen first.
  EXPECT_EQ(detail->Last().samples(0).id(), anna);
  // The survivor also keeps the name given by the earlier rename.
  EXPECT_EQ(detail->Last().samples(0).name(), "Anne");
}

}  // namespace
}  // namespace brendolax::host
