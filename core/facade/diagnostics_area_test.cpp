/*
 * Runs the diagnostics area on a core built over a fake and checks the log list, the order and
 * content of the state dump, and the refresh of the settings screen. Each test puts its data
 * straight into the log file or the repo, then reads it back through the area or the view model.
 */
#include "core/facade/diagnostics_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/testing/core_over_fake.h"
#include "core/facade/settings_screen_refresh.h"

namespace brendolax::facade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class DiagnosticsAreaTest : public ::testing::Test {
 protected:
  // Repeats the path the area builds privately, so a test can write the very file the area reads.
  std::string LogPath() {
    return (std::filesystem::path(f_.core().cache_dir()) / "log.txt").string();
  }

  // The fake comes first: core_, account_ and area_ are initialized from it in this order and
  // destroyed before it.
  app::testing::CoreOverFake f_;
  app::Core& core_ = f_.core();
  AccountArea account_{core_, core_, core_};
  DiagnosticsArea area_{core_, core_, account_};
};

TEST_F(DiagnosticsAreaTest, LogsReadNewestFirstAndClear) {
  auto none = area_.GetLogs(base::kLevelDebug);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Size(), 0);
  EXPECT_TRUE(area_.ClearLogs());

  // The temporary stream closes at the end of this statement, so the lines are on disk before
  // GetLogs. Of the three, DEBUG falls below the INFO threshold, which leaves two, with the last
  // line written at index 0.
  std::ofstream(LogPath()) << "level=INFO msg=first\nlevel=DEBUG msg=noise\nlevel=WARN msg=last\n";
  auto logs = area_.GetLogs(base::kLevelInfo);
  ASSERT_TRUE(logs);
  ASSERT_EQ(logs->Size(), 2);
  EXPECT_EQ(logs->Get(0)->msg, "last");
  EXPECT_EQ(logs->Get(0)->level, base::kLevelWarn);
  EXPECT_EQ(logs->Get(1)->msg, "first");
  // An index past either end gives null: with two entries, 2 and -1 are both out of range.
  EXPECT_EQ(logs->Get(2), nullptr);
  EXPECT_EQ(logs->Get(-1), nullptr);
  EXPECT_TRUE(area_.ClearLogs());
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(DiagnosticsAreaTest, StateEndsWithTheWatchedFoldersAndShowsNoKey) {
  f_.StoreAccount();
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(f_.core().repo()->AddSyncDirectory(ctx, "/photos", true));
  ASSERT_TRUE(f_.core().repo()->AddSyncDirectory(ctx, "/old", false));
  const std::vector<KeyValue> list = area_.CoreStateListe();
  // Nine fixed rows and three folder rows make 12, with any stored settings before them. Counted
  // from the end, connectionType is therefore at size - 12 and env at size - 11.
  ASSERT_GE(list.size(), 12u);
  std::vector<std::string> tail;
  for (size_t i = list.size() - 3; i < list.size(); ++i) {
    tail.push_back(list[i].key + "=" + list[i].value);
  }
  EXPECT_THAT(tail, ElementsAre("dir: sync=true", "dir: /photos=true", "dir: /old=false"));
  EXPECT_EQ(list[list.size() - 12].key, "connectionType");
  EXPECT_EQ(list[list.size() - 11].value, "PROD");
  std::string all;
  for (const KeyValue& kv : list) all += kv.key + "=" + kv.value + "\n";
  // The account stored above gives the dump something to leak, so these checks would catch key
  // names among the rows.
  EXPECT_THAT(all, Not(HasSubstr("api-key")));
  EXPECT_THAT(all, Not(HasSubstr("apiKey")));
  EXPECT_THAT(all, Not(HasSubstr("mainKey")));
  EXPECT_EQ(area_.CoreState().Size(), static_cast<int64_t>(list.size()));
}

TEST_F(DiagnosticsAreaTest, TheSettingsScreenShowsTheStoredSwitches) {
  screens::SettingsViewModel settings([](std::string_view key) { return std::string(key); },
                                      screens::SettingsValues{});
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(f_.core().repo()->SetSetting(ctx, "backupMode", "manual"));
  ASSERT_TRUE(f_.core().repo()->SetSetting(ctx, "backupCellular", "false"));
  // The first refresh runs with no account stored, which leaves email and name empty; the second
  // one, after StoreAccount, must replace the earlier values.
  RefreshSettingsViewModel(core_, core_, account_, &settings, nullptr);
  auto state = settings.Render();
  EXPECT_FALSE(state.automatic_backup());
  EXPECT_EQ(state.email(), "");
  EXPECT_EQ(state.name(), "");
  EXPECT_EQ(state.connection_type(), "wifi");

  f_.StoreAccount();
  ASSERT_TRUE(f_.core().repo()->SetSetting(ctx, "backupMode", "all"));
  RefreshSettingsViewModel(core_, core_, account_, &settings, nullptr);
  state = settings.Render();
  EXPECT_TRUE(state.automatic_backup());
  EXPECT_EQ(state.email(), "test-account@example.org");
  settings.Close();
}

}  // namespace
}  // namespace brendolax::facade
