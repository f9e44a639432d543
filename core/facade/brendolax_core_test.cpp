// The facade's life against the fake of the service on the loopback:
// construction on a fresh and on a migrated library, the session that the
// service rejects, logout, the development resets, the crash entry points and a
// Close that leaves nothing running.
#include "core/facade/brendolax_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/api/testing/fake_service.h"
#include "core/api/testing/test_account.h"
#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/repo/setting_keys.h"
#include "core/facade/testing/internals.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::facade {
namespace {

using testing::Internals;

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace setting = db::setting;

const base::Context kCtx = base::Context::Background();

class CountingObserver final : public app::SessionInvalidatedObserver {
 public:
  void SessionInvalidated() override { ++calls; }
  std::atomic<int> calls = 0;
};

class RecordingScreens final : public app::SessionScreens {
 public:
  void ShowLoggedOut(bool sync_onboarding_off) override {
    std::lock_guard lock(mu);
    shown.push_back(sync_onboarding_off ? "logged out, onboarding off" : "logged out");
  }
  void RefreshSync() override {
    std::lock_guard lock(mu);
    shown.push_back("sync refreshed");
  }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mu);
    return shown;
  }
  std::mutex mu;
  std::vector<std::string> shown;
};

class CountingSettings final : public app::SettingsObject {
 public:
  void Reset() override { ++resets; }
  std::atomic<int> resets = 0;
};

class FacadeTest : public ::testing::Test {
 protected:
  FacadeTest()
      : host_(platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), true)) {}

  std::unique_ptr<BrendolaxCore> Open(std::optional<std::string> base_url = std::nullopt) {
    app::CoreOptions options;
    options.logger = log_.logger();
    options.leveler = log_.level();
    options.base_url = base_url.value_or(fake_.BaseUrl());
    options.tile_endpoint = fake_.BaseUrl();
    options.probe_text_recognition = false;
    auto facade = NewBrendolaxCore(host_, options);
    EXPECT_TRUE(facade) << facade.error().Message();
    return facade ? *std::move(facade) : nullptr;
  }

  static void SeedAccount(BrendolaxCore& facade) {
    const auto& account = api::testing::TestAccount::Primary();
    ASSERT_TRUE(Internals::Core(facade).repo()->SetAccount(
        kCtx,
        db::AccountSettings{.account_id = account.id.String(),
                            .email = account.email,
                            .api_key = "stored-key",
                            .index_key = account.index_key,
                            .default_collection_key = account.default_collection_key,
                            .label_key = account.label_key,
                            .main_key = account.main_key,
                            .default_collection_id = account.default_collection_id.String()}));
  }

  static std::optional<std::string> Setting(BrendolaxCore& facade, std::string_view key) {
    return Internals::Core(facade).repo()->GetSetting(kCtx, key);
  }

  std::string CrashFolder() const { return folder_.path() + "/cache/crash_logs"; }
  size_t CrashEvents() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CrashFolder())) {
      n += entry.is_regular_file();
    }
    return n;
  }

  base::testing::TempFolder folder_;
  base::LogCapture log_;
  api::testing::FakeService fake_;
  std::shared_ptr<platform::DesktopPlatform> host_;
};

TEST_F(FacadeTest, BuildsOfflineOnAnEmptyFolderAndOnTheMigratedLibraryAndClosesTwice) {
  // Nothing listens on port 1: every request, the crash upload among them,
  // fails.
  for (int run = 0; run < 2; ++run) {
    auto facade = Open("http://127.0.0.1:1");
    ASSERT_TRUE(facade);
    EXPECT_FALSE(facade->IsLoggedIn());
    EXPECT_EQ(Setting(*facade, setting::kBackupCamera), "true");
    EXPECT_TRUE(facade->Close());
    EXPECT_TRUE(facade->Close());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() + "/data.sqlite"));
  EXPECT_THAT(log_.Text(), HasSubstr("initialized brendolax ^°^ core "));
}

TEST_F(FacadeTest, AComponentThatCannotBeBuiltEndsTheConstructionNotTheProcess) {
  {
    auto facade = Open();
    ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, "environment", "prod"));
  }
  app::CoreOptions options;
  options.logger = log_.logger();
  options.probe_text_recognition = false;
  auto failed = NewBrendolaxCore(host_, options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "unknown environment");
}

TEST_F(FacadeTest, ARejectedKeyLogsOutOnceAtTheEndOfTheGuardedOperation) {
  auto facade = Open();
  SeedAccount(*facade);
  auto observer = std::make_shared<CountingObserver>();
  auto screens = std::make_shared<RecordingScreens>();
  auto settings = std::make_shared<CountingSettings>();
  facade->RegisterSessionInvalidatedObserver(observer);
  Internals::Core(*facade).SetSessionScreens(screens);
  Internals::Core(*facade).SetSettingsObject(settings);
  fake_.SetReply("GET", "/api/v1/account", {401, "{}"});

  app::Core& core = Internals::Core(*facade);
  core.Guarded([&] { EXPECT_FALSE(core.api_client()->AccountInfo(kCtx)); });

  EXPECT_FALSE(facade->IsLoggedIn());
  EXPECT_EQ(observer->calls, 1);
  EXPECT_EQ(settings->resets, 1);
  EXPECT_FALSE(core.session_invalidated());
  EXPECT_THAT(screens->Shown(), ::testing::ElementsAre("logged out"));
  for (auto key : {setting::kAccountId, setting::kEmail, setting::kApiKey, setting::kIndexKey}) {
    EXPECT_EQ(Setting(*facade, key), std::nullopt) << key;
  }
  for (auto key : {setting::kBackupCamera, setting::kBackupVideos, setting::kGridGrouping,
                   setting::kGridColumnCount}) {
    EXPECT_NE(Setting(*facade, key), std::nullopt) << key;
  }
  // Handled once: later guarded operations find nothing to do.
  EXPECT_FALSE(facade->IsLoggedIn());
  EXPECT_EQ(observer->calls, 1);
  EXPECT_THAT(log_.Text(), HasSubstr("got 401, invalidating session"));
}

TEST_F(FacadeTest, ARejectedLoginChangesNothing) {
  auto facade = Open();
  SeedAccount(*facade);
  auto observer = std::make_shared<CountingObserver>();
  facade->RegisterSessionInvalidatedObserver(observer);
  fake_.SetReply("POST", "/api/v1/account/login", {401, "{}"});

  app::Core& core = Internals::Core(*facade);
  core.Guarded([&] { EXPECT_FALSE(core.api_client()->Login(kCtx, api::LoginRequest{})); });

  EXPECT_TRUE(facade->IsLoggedIn());
  EXPECT_FALSE(core.session_invalidated());
  EXPECT_EQ(observer->calls, 0);
}

TEST_F(FacadeTest, AnEarlier401DoesNotEndALaterSessionOrALoggedOutLibrary) {
  auto facade = Open();
  auto observer = std::make_shared<CountingObserver>();
  facade->RegisterSessionInvalidatedObserver(observer);
  facade->SessionInvalidated();
  // Nobody is logged in: the guard takes no step.
  EXPECT_FALSE(facade->IsLoggedIn());
  EXPECT_TRUE(Internals::Core(*facade).session_invalidated());
  // A login clears the flag before anything ends.
  Internals::Core(*facade).ClearSessionInvalidated();
  SeedAccount(*facade);
  EXPECT_TRUE(facade->IsLoggedIn());
  EXPECT_EQ(observer->calls, 0);
}

TEST_F(FacadeTest, LogoutWithNobodyLoggedInOnlyShowsTheLogin) {
  auto facade = Open();
  auto screens = std::make_shared<RecordingScreens>();
  auto settings = std::make_shared<CountingSettings>();
  Internals::Core(*facade).SetSessionScreens(screens);
  Internals::Core(*facade).SetSettingsObject(settings);

  EXPECT_TRUE(facade->Logout());
  EXPECT_THAT(screens->Shown(), ::testing::ElementsAre("logged out, onboarding off"));
  EXPECT_EQ(settings->resets, 0);
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

TEST_F(FacadeTest, LogoutEndsTheSessionAndEmptiesTheCrashContext) {
  auto facade = Open();
  SeedAccount(*facade);
  auto screens = std::make_shared<RecordingScreens>();
  auto settings = std::make_shared<CountingSettings>();
  Internals::Core(*facade).SetSessionScreens(screens);
  Internals::Core(*facade).SetSettingsObject(settings);
  Internals::Core(*facade).crash_handler().SetContext("accountId", "17");
  std::promise<void> sync_ended;
  Internals::Core(*facade).SetRunFunction(app::Run::kSync, [&](const base::Context& ctx) {
    ctx.Wait();
    sync_ended.set_value();
  });
  Internals::Core(*facade).guard(app::Run::kSync).Start(kCtx);

  EXPECT_TRUE(facade->Logout());

  // The sync run was cancelled and awaited before the account went.
  EXPECT_EQ(sync_ended.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(facade->IsLoggedIn());
  EXPECT_EQ(settings->resets, 1);
  EXPECT_THAT(screens->Shown(),
              ::testing::ElementsAre("logged out, onboarding off", "sync refreshed"));
  EXPECT_THAT(fake_.RequestLines(), ::testing::Contains(HasSubstr("/api/v1/account/logout")));
}

// The cache folder also holds the crash events and the log file, which are not the
// account's: unsent events stay, and a crash after the logout is still recorded.
TEST_F(FacadeTest, LogoutKeepsTheCrashEventsAndTheLogFile) {
  fake_.SetReply("POST", "/api/v1/crash", {500, ""});  // events stay on disk
  auto facade = Open();
  SeedAccount(*facade);
  const std::string log_file = folder_.path() + "/cache/log.txt";
  std::ofstream(log_file) << "earlier lines\n";
  ASSERT_TRUE(facade->ReportCrash("before the logout", "frame"));
  ASSERT_EQ(CrashEvents(), 1u);

  EXPECT_TRUE(facade->Logout());
  EXPECT_EQ(CrashEvents(), 1u);
  EXPECT_TRUE(std::filesystem::exists(log_file));
  ASSERT_TRUE(facade->ReportCrash("after the logout", "frame"));
  EXPECT_EQ(CrashEvents(), 2u);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("failed to create new crash log")));
}

TEST_F(FacadeTest, TheDevelopmentResetsRefuseEveryEnvironmentButLocal) {
  auto facade = Open();
  SeedAccount(*facade);
  for (std::optional<std::string> env :
       {std::optional<std::string>(), std::optional<std::string>("PROD"),
        std::optional<std::string>("local")}) {
    if (env) {
      ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, "environment", *env));
    }
    auto reset = facade->ResetAccount(kCtx);
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().Message(), kLocalTestingOnly);
    auto local = facade->ResetAccountLocally(kCtx);
    ASSERT_FALSE(local);
    EXPECT_EQ(local.error().Message(), kLocalTestingOnly);
  }
  EXPECT_TRUE(facade->IsLoggedIn());
  EXPECT_EQ(fake_.RequestCount(), 0u);

  ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, "environment", "LOCAL"));
  fake_.SetReply("PUT", "/api/v1/account/reset", {204, ""});
  EXPECT_TRUE(facade->ResetAccount(kCtx));
  EXPECT_TRUE(facade->IsLoggedIn());  // the login stays
  EXPECT_THAT(fake_.RequestLines(), ::testing::ElementsAre("PUT /api/v1/account/reset"));
}

TEST_F(FacadeTest, AStopInsideAGuardedOperationIsRecordedAndAnswersEmpty) {
  fake_.SetReply("POST", "/api/v1/crash", {500, ""});  // the event stays on disk
  auto facade = Open();
  const std::string text = Internals::Core(*facade).Guarded(
      []() -> std::string { base::StopProgram("broken promise"); });
  EXPECT_EQ(text, "");
  EXPECT_THAT(log_.Text(), HasSubstr("recovering from panic"));
  EXPECT_EQ(CrashEvents(), 1u);

  facade->RecordCrash("last words");
  EXPECT_THAT(log_.Text(), HasSubstr("last words"));
  EXPECT_TRUE(facade->ReportCrash("from the shell", "frame 1"));
  EXPECT_EQ(CrashEvents(), 2u);
}

TEST_F(FacadeTest, PendingCrashEventsAreSentWithoutHoldingUpTheStart) {
  fake_.SetReply("POST", "/api/v1/crash", {500, ""});
  {
    auto facade = Open();
    ASSERT_TRUE(facade->ReportCrash("from an earlier run", "frame"));
  }
  ASSERT_EQ(CrashEvents(), 1u);

  // The service takes the upload but answers only when the test lets it.
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  fake_.SetHandler("POST", "/api/v1/crash", [answered](const api::testing::RecordedRequest&) {
    answered.wait();
    return api::testing::FakeReply{200, ""};
  });
  app::CoreOptions options;
  options.logger = log_.logger();
  options.base_url = fake_.BaseUrl();
  options.probe_text_recognition = false;
  // Longer than any test may take: a start that waited for the send would not
  // end.
  options.crash_send_timeout = std::chrono::minutes(10);
  auto facade = NewBrendolaxCore(host_, options);
  ASSERT_TRUE(facade);
  EXPECT_FALSE((*facade)->IsLoggedIn());
  answer.set_value();
  EXPECT_TRUE((*facade)->Close());
  // Close waited for the send, which the service took.
  EXPECT_EQ(CrashEvents(), 0u);
}

TEST_F(FacadeTest, CloseCancelsAndJoinsEveryRunAndEveryThreadOfTheAreas) {
  auto facade = Open();
  app::Core& core = Internals::Core(*facade);
  std::atomic<int> ended = 0;
  auto wait_for_close = [&](const base::Context& ctx) {
    ctx.Wait();
    ++ended;
  };
  // These linger a little once cancelled, so that a Close that awaited only the sync run
  // and the area threads would be seen to return before they end.
  auto linger_after_close = [&](const base::Context& ctx) {
    ctx.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++ended;
  };
  core.SetRunFunction(app::Run::kSync, wait_for_close);
  for (auto run : {app::Run::kGridRemoteSync, app::Run::kIndex, app::Run::kUpload}) {
    core.SetRunFunction(run, linger_after_close);
  }
  for (auto run :
       {app::Run::kSync, app::Run::kGridRemoteSync, app::Run::kIndex, app::Run::kUpload}) {
    core.guard(run).Start(core.background());
  }
  ASSERT_TRUE(core.threads().Go(wait_for_close));
  core.RequestCache(1, "250h");

  EXPECT_TRUE(facade->Close());
  EXPECT_EQ(ended, 5);
  EXPECT_FALSE(core.threads().Go(wait_for_close));
}

// A phone shell tells the facade which of its files are gone: a medium not uploaded leaves the
// library with its file.
TEST_F(FacadeTest, TheRowsOfVanishedLocalFilesLeaveTheLibraryThroughTheFacade) {
  const auto facade = Open();
  ASSERT_TRUE(facade);
  db::Repo& repo = *Internals::Core(*facade).repo();
  for (const std::string reference : {"content://a", "content://b", "content://c", "content://d"}) {
    ASSERT_TRUE(repo.InsertNotImported(kCtx, {.local_reference = reference, .file_name = "x.jpg"}));
  }

  ASSERT_TRUE(facade->RemoveLocalMediaItems(kCtx, "content://a|||content://b"));
  ASSERT_TRUE(facade->RemoveLocalMediaByReference(kCtx, "content://c"));

  const auto left = facade->GetAllKnownLocalIdentifiers(kCtx);
  ASSERT_TRUE(left) << left.error().Message();
  EXPECT_EQ(*left, "content://d");
}

// An area's thread that starts a run once closing has begun (a connection change starts
// the uploads after the sync it waited for, a media action a sync) starts nothing: the
// run would outlive Close and reach the areas after they went.
TEST_F(FacadeTest, ARunStartedWhileClosingNeverRuns) {
  auto facade = Open();
  app::Core& core = Internals::Core(*facade);
  std::atomic<int> ran = 0;
  for (auto run :
       {app::Run::kSync, app::Run::kGridRemoteSync, app::Run::kIndex, app::Run::kUpload}) {
    core.SetRunFunction(run, [&](const base::Context&) { ++ran; });
  }
  // The group's context ends when Close reaches the group.
  ASSERT_TRUE(core.threads().Go([&core](const base::Context& ctx) {
    ctx.Wait();
    for (auto run :
         {app::Run::kSync, app::Run::kGridRemoteSync, app::Run::kIndex, app::Run::kUpload}) {
      core.guard(run).Start(core.background());
    }
  }));

  EXPECT_TRUE(facade->Close());
  facade.reset();  // joins whatever a guard still ran
  EXPECT_EQ(ran, 0);
}

// Every run is cancelled and awaited before the library is cleared, by the user's logout
// and by the end of a rejected session alike: a run that writes once it notices its
// cancellation writes before the clearing, never into the library the next account uses.
TEST_F(FacadeTest, LogoutAndTheRejectedSessionWaitForEveryRunBeforeClearing) {
  struct End {
    std::string name;
    std::function<void(BrendolaxCore&)> end;
  };
  const std::vector<End> ends = {
      {"logout", [](BrendolaxCore& f) { EXPECT_TRUE(f.Logout()); }},
      {"rejected session",
       [](BrendolaxCore& f) {
         f.SessionInvalidated();
         (void)f.IsLoggedIn();  // a guarded operation ends: the invalidation step
       }},
  };
  for (const End& end : ends) {
    for (auto run :
         {app::Run::kSync, app::Run::kGridRemoteSync, app::Run::kIndex, app::Run::kUpload}) {
      SCOPED_TRACE(end.name + ", run " + std::to_string(static_cast<int>(run)));
      auto facade = Open();
      SeedAccount(*facade);
      app::Core& core = Internals::Core(*facade);
      std::promise<void> started;
      core.SetRunFunction(run, [&](const base::Context& ctx) {
        started.set_value();
        // Bounded only so that a run nobody cancels cannot hold the test for ever.
        ctx.WaitFor(std::chrono::seconds(30));
        ASSERT_TRUE(core.repo()->SetSetting(kCtx, "late_write", "from the run"));
      });
      core.guard(run).Start(core.background());
      started.get_future().wait();

      end.end(*facade);
      EXPECT_FALSE(facade->IsLoggedIn());
      core.guard(run).Cancel();
      core.guard(run).Wait();
      EXPECT_EQ(Setting(*facade, "late_write"), std::nullopt);
    }
  }
}

TEST_F(FacadeTest, EachLoginClearsOnlyItsOwnRegistration) {
  auto facade = Open();
  base::CancellableContext first = base::WithCancel(kCtx);
  base::CancellableContext second = base::WithCancel(kCtx);
  const int64_t first_id = facade->SetActiveLogin(first);
  facade->SetActiveLogin(second);
  facade->ClearActiveLogin(first_id);  // the first login ended

  facade->CancelActiveLogin();
  EXPECT_TRUE(second.ctx.Done());
  EXPECT_FALSE(first.ctx.Done());
}

TEST_F(FacadeTest, ALoggedInLibraryWithoutALabelKeyGainsTheDerivedOne) {
  const auto& account = api::testing::TestAccount::Primary();
  {
    auto facade = Open();
    SeedAccount(*facade);
    ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, setting::kLabelKey, ""));
    ASSERT_TRUE(Internals::Core(*facade).repo()->GetLabelKey(kCtx).empty());
  }
  {
    auto facade = Open();
    EXPECT_EQ(Internals::Core(*facade).repo()->GetLabelKey(kCtx), account.label_key);
    ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, setting::kLabelKey, ""));
    ASSERT_TRUE(Internals::Core(*facade).repo()->SetSetting(kCtx, setting::kIndexKey, ""));
  }
  app::CoreOptions options;
  options.logger = log_.logger();
  options.base_url = fake_.BaseUrl();
  options.probe_text_recognition = false;
  auto failed = NewBrendolaxCore(host_, options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "invalid base key length: 0");
}

}  // namespace
}  // namespace brendolax::facade
