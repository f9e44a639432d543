/*
 * Checks what the view models show straight after being built from a given library. Each test
 * writes settings, folders or table changes through the fixture first and then builds, because
 * stored values are read at build time; a change needs a new build to be seen. The results are
 * read from the rendered states, apart from the last test, which also calls the builder directly
 * to get at its error.
 */
#include "core/host/build_view_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/host/testing/host_fixture.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Flattens the three toggle lists and the separate backup notification toggle into one map by id.
// Being a map, it iterates in key order, so expectations must list the ids alphabetically.
std::map<std::string, bool> Toggles(const SettingsState& s) {
  std::map<std::string, bool> toggles;
  for (const auto* list : {&s.backup_settings(), &s.media_settings(), &s.privacy_settings()}) {
    for (const ToggleSetting& t : *list) toggles[t.id()] = t.value();
  }
  toggles[s.backupnotifications().id()] = s.backupnotifications().value();
  return toggles;
}

std::vector<std::string> StageIds(const OnboardingState& s) {
  std::vector<std::string> ids;
  for (const OnboardingStage& stage : s.stages()) ids.push_back(stage.id());
  return ids;
}

class BuildViewModelsTest : public ::testing::Test {
 protected:
  // The assertion returns from this helper only; the calling test goes on after a failed write,
  // with the failure recorded.
  void Store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(f_.repo().SetSetting(ctx_, key, value).has_value()) << key;
  }
  // Stores the account settings and then asserts that the repository takes them as a login, so a
  // test relying on it does not quietly run logged out.
  void LogIn() {
    Store("email", "a@b.c");
    Store("accountId", "1234567");
    Store("defaultCollectionId", "987654321");
    Store("defaultCollectionKey", "a2V5");
    ASSERT_TRUE(f_.repo().IsLoggedIn(ctx_));
  }

  const base::Context ctx_;
  testing::HostFixture f_;
};

TEST_F(BuildViewModelsTest, FreshLibraryStartsAtTheLogin) {
  // Written explicitly so that the toggles expected below do not rest on what a new library holds
  // for these two.
  for (const char* key : {"backupCamera", "backupVideos"}) Store(key, "false");
  const facade::ViewModelSet& m = f_.Build().models();

  EXPECT_EQ(m.app->Render().initialroute(), "/login");
  const SettingsState settings = m.settings->Render();
  EXPECT_THAT(Toggles(settings),
              ElementsAre(Pair("backupCamera", false), Pair("backupCellular", false),
                          Pair("backupMode", false), Pair("backupVideos", false),
                          Pair("notification.backup", false), Pair("showMap", false)));
  EXPECT_FALSE(settings.automatic_backup());
  EXPECT_FALSE(settings.sync_onboarding_done());
  EXPECT_EQ(settings.notificationtimeonthisday(), "");
  EXPECT_EQ(settings.enabled_folders_size(), 0);
  EXPECT_EQ(settings.pending_uploads(), 0);
  EXPECT_EQ(settings.version(), "1.5.1");
  for (const MediaCount& count : settings.media_counts()) EXPECT_EQ(count.count(), 0);

  const LoginState login = m.login->Render();
  EXPECT_EQ(login.currentenvironment(), ENVIRONMENT_PROD);
  EXPECT_FALSE(login.isscreenloading());
  EXPECT_EQ(login.versioninfo(), "1.5.1");

  EXPECT_TRUE(m.grid && m.viewer);
  // The sheet has prepared nothing yet, which it shows as -1, distinct from a count of 0.
  EXPECT_EQ(m.share_bottom_sheet->Render().native_share_prepared_count(), -1);
}

TEST_F(BuildViewModelsTest, StoredTogglesCountOnlyForTheExactTexts) {
  struct Case {
    const char* value;
    bool on;
  };
  // Each pass overwrites the value of the one before and builds again. Only "true" switches a
  // toggle on; "True", "1" and "yes" leave it off.
  for (const Case& c :
       {Case{"true", true}, Case{"True", false}, Case{"1", false}, Case{"yes", false}}) {
    for (const char* key :
         {"backupCellular", "backupVideos", "backupCamera", "showMap", "notification.backup"}) {
      Store(key, c.value);
    }
    const std::map<std::string, bool> toggles = Toggles(f_.Build().models().settings->Render());
    for (const char* key :
         {"backupCellular", "backupVideos", "backupCamera", "showMap", "notification.backup"}) {
      EXPECT_EQ(toggles.at(key), c.on) << key << "=" << c.value;
    }
  }
  // The backup mode has its own on-text: "all" gives automatic backup, while "ALL", "manual" and
  // an empty text do not.
  for (const Case& c :
       {Case{"all", true}, Case{"manual", false}, Case{"ALL", false}, Case{"", false}}) {
    Store("backupMode", c.value);
    EXPECT_EQ(f_.Build().models().settings->Render().automatic_backup(), c.on) << c.value;
  }
  Store("notification.onThisDay", "08:30");
  Store("environment", "TEST");
  const facade::ViewModelSet& m = f_.Build().models();
  EXPECT_EQ(m.settings->Render().notificationtimeonthisday(), "08:30");
  EXPECT_EQ(m.login->Render().currentenvironment(), ENVIRONMENT_TEST);
}

TEST_F(BuildViewModelsTest, LoggedInUsersStartAtTheGridOnceOnboarded) {
  LogIn();
  struct Case {
    const char* onboarding;  // nullptr: not stored
    const char* route;
  };
  // The order matters: the absent case must run first, because a setting stored by a later case
  // stays in the library. "TRUE" then shows that a wrongly cased value still leads to onboarding.
  for (const Case& c :
       {Case{nullptr, "/onboarding"}, Case{"TRUE", "/onboarding"}, Case{"true", "/maingrid"}}) {
    if (c.onboarding) Store("syncOnboardingDone", c.onboarding);
    const facade::ViewModelSet& m = f_.Build().models();
    EXPECT_EQ(m.app->Render().initialroute(), c.route) << (c.onboarding ? c.onboarding : "absent");
    EXPECT_TRUE(m.login->Render().isscreenloading());
    // The settings screen and the start route must agree, as both come from the same stored flag.
    EXPECT_EQ(m.settings->Render().sync_onboarding_done(), std::string(c.route) == "/maingrid");
  }
}

TEST_F(BuildViewModelsTest, PlatformChoosesGridAndImportStage) {
  struct Case {
    const char* platform;
    bool grid;
    bool import;
  };
  // Grid and import stage vary independently: "cli" has a grid but no import stage, "desktop" has
  // neither. "ios" and "Android" pin down that the names are compared with their exact case.
  for (const Case& c :
       {Case{"cli", true, false}, Case{"desktop", false, false}, Case{"android", true, true},
        Case{"iOS", true, true}, Case{"ios", true, false}, Case{"Android", true, false}}) {
    ViewModels& host = f_.Build(c.platform);
    const facade::ViewModelSet& m = host.models();
    EXPECT_EQ(m.grid != nullptr, c.grid) << c.platform;
    EXPECT_EQ(m.viewer != nullptr, c.grid) << c.platform;
    // Acquiring a viewer that does not exist gives id 0 instead of failing harder, and leaves the
    // log entry checked after the loop.
    EXPECT_EQ(host.AcquireViewModel("viewer", "", nullptr) != 0, c.grid) << c.platform;
    const std::vector<std::string> stages = StageIds(m.onboarding->Render());
    // The import stage is an extra one at the end, so there are five stages with it and four
    // without.
    EXPECT_EQ(stages.size(), c.import ? 5u : 4u) << c.platform;
    EXPECT_EQ(stages.back() == "import", c.import) << c.platform;
  }
  EXPECT_THAT(f_.log().Text(), HasSubstr("unknown viewmodel requested\" name=viewer"));
}

TEST_F(BuildViewModelsTest, SyncFoldersShowWithTheirFlags) {
  ASSERT_TRUE(f_.repo().AddSyncDirectory(ctx_, "/photos/phone", true).has_value());
  ASSERT_TRUE(f_.repo().AddSyncDirectory(ctx_, "/photos/scans", false).has_value());
  const SettingsState settings = f_.Build().models().settings->Render();
  ASSERT_EQ(settings.enabled_folders_size(), 2);
  EXPECT_EQ(settings.enabled_folders(0).id(), "/photos/phone");
  EXPECT_TRUE(settings.enabled_folders(0).value());
  EXPECT_EQ(settings.enabled_folders(1).id(), "/photos/scans");
  EXPECT_FALSE(settings.enabled_folders(1).value());
}

TEST_F(BuildViewModelsTest, UnreadableCountsShowAsZeroButUnreadableFoldersFail) {
  // Without this table the counts cannot be read, yet the build still succeeds and shows 0.
  f_.library().Exec("DROP TABLE media");
  EXPECT_EQ(f_.Build().models().settings->Render().pending_uploads(), 0);

  f_.library().Exec("DROP TABLE sync_folder");
  // Called directly rather than through the fixture, since the failed result itself is examined
  // here.
  auto built = BuildViewModels(f_.log().logger(), "1.5.1", "cli", f_.repo(), f_.translations());
  ASSERT_FALSE(built.has_value());
  EXPECT_THAT(built.error().Message(), HasSubstr("sync_folder"));
  const std::string log = f_.log().Text();
  // The first and last occurrence being the same means the message is logged at most once; the
  // next check makes sure that it is there at all.
  EXPECT_EQ(log.find("failed to get sync folders"), log.rfind("failed to get sync folders"));
  EXPECT_THAT(log, HasSubstr("failed to get sync folders"));
}

}  // namespace
}  // namespace brendolax::host
