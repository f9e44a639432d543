// The program as a shell runs it: the facade made by NewBrendolaxCore over the desktop host
// and the stateful fake of the service, its view models opened by CoreViewModels::Open, and
// nothing else set. Each test drives one road between the core and the screens, so that a
// seam the composition leaves empty fails the test of its road.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/api/testing/other_device.h"
#include "core/api/testing/test_account.h"
#include "core/host/core_view_models.h"
#include "core/host/testing/eventually.h"
#include "core/host/testing/facade_host_fixture.h"
#include "core/host/testing/host_fixture.h"
#include "core/host/testing/recording_handler.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/search/index_service.h"

namespace brendolax::host {
namespace {

using testing::Eventually;

const base::Context kCtx = base::Context::Background();

class SessionEnd final : public app::SessionInvalidatedObserver {
 public:
  void SessionInvalidated() override { ++told; }
  std::atomic<int> told = 0;
};

class ProgramWiringTest : public ::testing::Test {
 protected:
  ProgramWiringTest() {
    f_.StoreAccount();
    f_.Store("syncOnboardingDone", "true");
    // The service knows the stored key, as it does after a login.
    f_.fake().With([](api::testing::FakeState& s) {
      s.login.in_session = true;
      s.login.api_key = "api-key";
    });
  }
  ~ProgramWiringTest() override {
    for (const auto& [name, id] : ids_) f_.host().ReleaseViewModel(id);
  }

  // A photo on the device, not uploaded; without `file` its file is not there yet.
  int64_t LocalPhoto(const std::string& name, bool file = true) {
    const std::string path = f_.folder().Join("photos/" + name);
    if (file) MakePicture(path);
    return f_.Medium(path);
  }
  static void MakePicture(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::testing::MakeJpeg(path, 64, 48)) << path;
  }
  // A medium another device of the account uploaded.
  api::ID ServedMedium(const std::string& name) {
    api::MediaMetaData meta;
    meta.name = name;
    meta.file_size = 1000;
    meta.width = 4;
    meta.height = 3;
    meta.timestamp = base::Time::FromUnix(1'704'065'400);
    meta.sha1_hash = crypto::Bytes(20, 7);
    return f_.fake().With([&](api::testing::FakeState& s) {
      const api::ID id = s.NewId();
      s.media.Put(api::testing::OtherDevice().Medium(meta, id), s.now);
      s.memberships.Put({.media_id = id, .collection_id = s.account.default_collection_id}, s.now);
      return id;
    });
  }

  // The screen as a shell acquires it, with a handler that keeps its states.
  template <class State>
  std::shared_ptr<testing::RecordingHandler<State>> Acquire(const std::string& name,
                                                            std::string_view route = "") {
    auto handler = std::make_shared<testing::RecordingHandler<State>>();
    const int64_t id = f_.host().AcquireViewModel(name, route, handler);
    EXPECT_GT(id, 0) << name;
    ids_[name] = id;
    return handler;
  }
  template <class Event>
  void Send(const std::string& name, const Event& event) {
    const base::Result<> sent = f_.host().SendEventByID(ids_.at(name), testing::Wire(event));
    EXPECT_TRUE(sent) << name << ": " << sent.error().Message();
  }
  template <class State>
  State Current(const std::string& name) {
    State state;
    EXPECT_TRUE(state.ParseFromString(f_.host().GetCurrentStateByID(ids_.at(name)))) << name;
    return state;
  }

  static int MediaShown(const GridViewSnapshot& s) {
    int n = 0;
    for (const GridEntry& entry : s.entries()) n += entry.has_media();
    return n;
  }
  // The grid's entry of the medium, once the grid shows `count` media.
  std::optional<int64_t> GridIndexOf(testing::RecordingHandler<GridViewSnapshot>& grid, int count,
                                     int64_t medium) {
    std::optional<int64_t> index;
    EXPECT_TRUE(grid.WaitFor([&](const GridViewSnapshot& s) {
      if (MediaShown(s) != count) return false;
      for (const GridEntry& entry : s.entries()) {
        if (entry.has_media() && entry.media().id() == medium) index = entry.index();
      }
      return index.has_value();
    })) << grid.Last().DebugString();
    return index;
  }
  void ShowGrid() {
    GridViewEvent visible;
    visible.mutable_inviewchanged()->set_start(0);
    visible.mutable_inviewchanged()->set_end(200);
    Send("grid", visible);
  }

  testing::FacadeHostFixture f_;  // the command line's host, which has a grid
  std::map<std::string, int64_t> ids_;
};

// Every screen is there, and each starts from what only the wiring gives it: the settings from
// the account, the login's links, the onboarding's reset, the search bar's filters, the
// grid and its viewer from the library, and the search categories loaded once the first grid
// page is in.
TEST_F(ProgramWiringTest, TheSixteenScreensOpenWiredToTheCore) {
  const int64_t photo = LocalPhoto("sea.jpg");
  const auto year = f_.repo().InsertSearchLabel(kCtx, 0, search::kLabelTypeTime, "2024", 0, true);
  ASSERT_TRUE(year) << year.error().Message();
  ASSERT_TRUE(f_.repo().InsertSearchLabelMedia(kCtx, year->id, photo));
  f_.Open();

  for (const std::string name :
       {"app", "sync", "upload", "settings", "login", "search_bar", "onboarding", "receive_share",
        "share_bottom_sheet", "create_album", "album", "widget", "search_category_detail"}) {
    Acquire<AppState>(name);
  }
  const auto categories = Acquire<SearchCategoriesState>("search_categories");
  const auto grid = Acquire<GridViewSnapshot>("grid", "/maingrid");
  const auto viewer = Acquire<ViewerState>("viewer");
  EXPECT_EQ(ids_.size(), 16u);

  EXPECT_EQ(Current<AppState>("app").initialroute(), "/maingrid");
  const SettingsState settings = Current<SettingsState>("settings");
  EXPECT_EQ(settings.email(), api::testing::TestAccount::Primary().email);
  EXPECT_EQ(settings.account_id(), api::testing::TestAccount::Primary().id.String());
  const LoginState login = Current<LoginState>("login");
  EXPECT_EQ(login.registerlink(), f_.facade().GetRegisterLink());
  EXPECT_EQ(login.forgotpasswordlink(), f_.facade().GetForgotPasswordLink());
  EXPECT_GT(Current<OnboardingState>("onboarding").stages_size(), 0);

  SearchBarEvent focus;
  focus.mutable_buttonpressed()->set_button("focus");
  Send("search_bar", focus);
  EXPECT_EQ(Current<SearchBarState>("search_bar").filteritems_size(),
            static_cast<int>(f_.facade().GetSearchFilter().size()));

  ShowGrid();
  ASSERT_TRUE(GridIndexOf(*grid, 1, photo));
  ASSERT_TRUE(categories->WaitFor([](const SearchCategoriesState& s) {
    for (const SearchCategoryItem& c : s.categories()) {
      if (c.id() == "years") return true;
    }
    return false;
  })) << categories->Last().DebugString();

  ViewerEvent open;
  open.set_openitem(photo);
  Send("viewer", open);
  const std::string name = f_.facade().GetMetaData(photo).value().name;
  ASSERT_TRUE(viewer->WaitFor([&](const ViewerState& s) { return s.metadata().name() == name; }))
      << viewer->Last().DebugString();
}

// A logout by the user: the app shell goes to the login with a fresh back stack, the login
// and the onboarding start over, the settings forget the onboarding and the sync line reads
// the sync state again.
TEST_F(ProgramWiringTest, ALogoutPutsTheScreensBackOnTheLogin) {
  f_.Open();
  for (const std::string name : {"app", "login", "onboarding", "settings", "sync"}) {
    Acquire<AppState>(name);
  }
  const std::string settled = Current<dto::SyncStateSnapshot>("sync").message();
  OnboardingEvent granted;
  granted.set_permission_status(PERMISSION_STATUS_GRANTED_FULL);
  Send("onboarding", granted);
  ASSERT_NE(Current<OnboardingState>("onboarding").onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
  ASSERT_TRUE(Current<LoginState>("login").isscreenloading());
  f_.models().sync->SetSyncPhase("remote");
  ASSERT_NE(Current<dto::SyncStateSnapshot>("sync").message(), settled);

  ASSERT_TRUE(f_.facade().Logout());

  const AppState app = Current<AppState>("app");
  EXPECT_EQ(app.pendingnavigation().route(), "/login");
  EXPECT_TRUE(app.pendingnavigation().reset_back_stack());
  EXPECT_FALSE(Current<LoginState>("login").isscreenloading());
  EXPECT_EQ(Current<OnboardingState>("onboarding").onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
  EXPECT_FALSE(Current<SettingsState>("settings").sync_onboarding_done());
  EXPECT_EQ(Current<dto::SyncStateSnapshot>("sync").message(), settled);
  EXPECT_FALSE(f_.facade().IsLoggedIn());
}

// The service ends the session: the next operation to end logs out, the screens go back to
// the login and the shell's observer hears of it once.
TEST_F(ProgramWiringTest, AnInvalidatedSessionPutsTheScreensBackOnTheLogin) {
  f_.Open();
  for (const std::string name : {"app", "login", "onboarding"}) Acquire<AppState>(name);
  OnboardingEvent granted;
  granted.set_permission_status(PERMISSION_STATUS_GRANTED_FULL);
  Send("onboarding", granted);
  const auto ended = std::make_shared<SessionEnd>();
  f_.facade().RegisterSessionInvalidatedObserver(ended);
  f_.fake().With([](api::testing::FakeState& s) { s.login.in_session = false; });

  f_.facade().StartSyncBlocking(kCtx);

  EXPECT_EQ(ended->told, 1);
  EXPECT_FALSE(f_.facade().IsLoggedIn());
  const AppState app = Current<AppState>("app");
  EXPECT_EQ(app.pendingnavigation().route(), "/login");
  EXPECT_TRUE(app.pendingnavigation().reset_back_stack());
  EXPECT_FALSE(Current<LoginState>("login").isscreenloading());
  EXPECT_EQ(Current<OnboardingState>("onboarding").onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
}

// What a sync pulls reaches the timeline grid, and a collection made on the album screen
// reaches the album list.
TEST_F(ProgramWiringTest, APulledMediumAndACreatedCollectionReachTheGridAndTheAlbums) {
  // The first pull of the library takes all there is without telling anyone; later ones tell.
  ServedMedium("from-the-laptop.jpg");
  f_.Open();
  f_.facade().StartSync();
  f_.facade().WaitForSync();
  Acquire<GridViewSnapshot>("grid", "/maingrid");
  ShowGrid();
  // The grid pushes no state while the tiles of the service's media still load, so what it
  // holds is read.
  const auto shown = [&](int media) {
    return Eventually([&] { return MediaShown(Current<GridViewSnapshot>("grid")) == media; });
  };
  ASSERT_TRUE(shown(1));
  const auto albums = Acquire<AlbumState>("album");
  AlbumEvent refresh;
  refresh.set_refresh(true);
  Send("album", refresh);
  ASSERT_TRUE(albums->WaitFor([](const AlbumState& s) { return !s.is_loading(); }));

  ServedMedium("from-the-phone.jpg");
  f_.facade().StartSync();
  f_.facade().WaitForSync();
  EXPECT_TRUE(shown(2)) << Current<GridViewSnapshot>("grid").DebugString();

  Acquire<CreateAlbumState>("create_album");
  CreateAlbumEvent create;
  create.set_event_type("create_normal");
  create.set_album_name("Rome");
  Send("create_album", create);
  EXPECT_TRUE(albums->WaitFor([](const AlbumState& s) {
    for (const AlbumItem& item : s.items()) {
      if (item.display_name() == "Rome") return true;
    }
    return false;
  })) << albums->Last().DebugString();
}

// A picture the cache worker stores refreshes the album whose cover it is and wakes the
// widget that waits for it.
TEST_F(ProgramWiringTest, ACachedPictureRefreshesTheAlbumCoverAndTheWidget) {
  // The cover's file comes only once the album lists it, so that its picture is cached after.
  const int64_t cover = LocalPhoto("cover.jpg", false);
  const auto trip = f_.facade().CreateCollection(kCtx, "Trip");
  ASSERT_TRUE(trip) << trip.error().Message();
  const int64_t members[] = {cover};
  ASSERT_TRUE(f_.facade().AddToCollection(kCtx, trip->id, members));
  f_.Open();

  const auto albums = Acquire<AlbumState>("album");
  AlbumEvent refresh;
  refresh.set_refresh(true);
  Send("album", refresh);
  const auto cover_url = [](const AlbumState& s) -> std::optional<std::string> {
    for (const AlbumItem& item : s.items()) {
      if (item.has_collection() && item.collection().cover_urls_size() == 1) {
        return item.collection().cover_urls(0);
      }
    }
    return std::nullopt;
  };
  ASSERT_TRUE(albums->WaitFor([&](const AlbumState& s) { return cover_url(s) == ""; }))
      << albums->Last().DebugString();
  MakePicture(*f_.repo().FindMediaById(kCtx, cover)->local_reference);
  f_.facade().RequestCache(cover, "thumb_square");
  EXPECT_TRUE(albums->WaitFor([&](const AlbumState& s) { return cover_url(s).value_or("") != ""; }))
      << albums->Last().DebugString();

  // The widget's refresh runs on the caller's thread and waits there for the pictures it
  // lacks; this one's file comes only once it waits.
  const int64_t shown = LocalPhoto("shown.jpg", false);
  const auto widget = Acquire<WidgetState>("widget");
  WidgetEvent load;
  load.set_refreshquery("");
  load.set_item_count(5);
  std::thread refresh_thread([&] { Send("widget", load); });
  const bool waiting = widget->WaitFor([](const WidgetState& s) { return s.loading(); });
  MakePicture(*f_.repo().FindMediaById(kCtx, shown)->local_reference);
  f_.facade().RequestCache(shown, "large");
  refresh_thread.join();
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(widget->WaitFor([&](const WidgetState& s) {
    for (const WidgetMediaItem& item : s.items()) {
      if (item.media_id() == shown && !item.image_url().empty()) return true;
    }
    return false;
  })) << widget->Last().DebugString();
}

// The share sheet over the grid's selection: a native share hands over the photo's file,
// and an ad hoc share uploads the photo through the intake first and then makes the link.
TEST_F(ProgramWiringTest, ANativeShareAndAnAdHocShareOfALocalMedium) {
  const int64_t photo = LocalPhoto("trip.jpg");
  f_.Open();
  const auto grid = Acquire<GridViewSnapshot>("grid", "/maingrid");
  ShowGrid();
  const std::optional<int64_t> index = GridIndexOf(*grid, 1, photo);
  ASSERT_TRUE(index);
  GridViewEvent select;
  select.mutable_toggleselection()->set_start(*index);
  select.mutable_toggleselection()->set_end(*index);
  Send("grid", select);
  ASSERT_TRUE(grid->WaitFor([](const GridViewSnapshot& s) { return s.selectedcount() == 1; }));

  const auto sheet = Acquire<ShareBottomSheetState>("share_bottom_sheet");
  ShareBottomSheetEvent native;
  native.set_native_share_representation("1920le");
  Send("share_bottom_sheet", native);
  const std::string file = *f_.repo().FindMediaById(kCtx, photo)->local_reference;
  ASSERT_TRUE(sheet->WaitFor([&](const ShareBottomSheetState& s) {
    return s.native_share_files_size() == 1 && s.native_share_files(0).path() == file;
  })) << sheet->Last().DebugString();

  // The sheet's events run each on a thread of their own: each is awaited before the next.
  ShareBottomSheetEvent name;
  name.set_name_changed("Trip");
  Send("share_bottom_sheet", name);
  ASSERT_TRUE(sheet->WaitFor([](const ShareBottomSheetState& s) { return s.name() == "Trip"; }));
  ShareBottomSheetEvent until;
  until.set_valid_until_changed_ms(4102444800000);  // 2100
  Send("share_bottom_sheet", until);
  ASSERT_TRUE(sheet->WaitFor(
      [](const ShareBottomSheetState& s) { return s.valid_until_ms() == 4102444800000; }));
  ShareBottomSheetEvent submit;
  submit.set_submit_collection_id(0);
  Send("share_bottom_sheet", submit);
  ASSERT_TRUE(sheet->WaitFor([](const ShareBottomSheetState& s) {
    return !s.link().empty() || !s.error_message().empty();
  })) << sheet->Last().DebugString();
  EXPECT_EQ(sheet->Last().error_message(), "");
  EXPECT_TRUE(f_.repo().FindMediaById(kCtx, photo)->remote_id);
}

// The settings screen shows the stored account at open (no storage stored yet) and, after a
// sync, the account as the service gave it: its storage, and its support token, which only the
// refresh after the remote sync brings.
TEST_F(ProgramWiringTest, TheSettingsScreenIsFilledAtOpenAndAfterASync) {
  f_.fake().With([](api::testing::FakeState& s) {
    s.login.quota.storage_used = 5'000'000'000;
    s.login.quota.storage_available = 10'000'000'000;
    s.login.support_token = "token-from-the-service";
  });
  f_.Open();
  const auto settings = Acquire<SettingsState>("settings");
  const SettingsState opened = Current<SettingsState>("settings");
  EXPECT_EQ(opened.email(), api::testing::TestAccount::Primary().email);
  EXPECT_EQ(opened.storage_usage_percent(), 0);
  ASSERT_NE(opened.support_token(), "token-from-the-service");

  f_.facade().StartSync();
  f_.facade().WaitForSync();
  EXPECT_TRUE(settings->WaitFor([](const SettingsState& s) {
    return s.storage_usage_percent() == 50 && s.support_token() == "token-from-the-service";
  })) << settings->Last().DebugString();
}

}  // namespace
}  // namespace brendolax::host
