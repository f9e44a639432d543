/*
 * Checks what changing a setting does in three places: the stored row, the value the Settings
 * object then reports, and the effects it calls. Effects are recorded as lines in calls_, and Take
 * both returns and empties them, so each check sees only the calls since the last one. ElementsAre
 * also fixes their order, such as stopping the sync before reloading the grid. Tests about reading
 * stored values build a second Settings, which starts without anything cached by settings_.
 */
#include "core/app/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/testing/recording_effects.h"
#include "core/base/stop.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::app {
namespace {

using testing::CallLog;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::RecordingEffects;

class SettingsTest : public ::testing::Test {
 protected:
  // Links the recorder, so that setters called on settings_ leave lines in calls_. A Settings
  // built inside a test has no such link unless it is set there.
  SettingsTest() { settings_.SetEffects(&effects_); }

  std::shared_ptr<db::Repo> Repo() {
    // The fixture owns the repo, hence a deleter that does nothing.
    return std::shared_ptr<db::Repo>(&f_.repo(), [](db::Repo*) {});
  }
  // In these tests type 0 is a photo and type 1 a video; state 1 is uploaded, -5 queued and -6
  // ignored.
  void InsertMedium(int64_t id, int64_t type, int64_t state) {
    db::Medium m;
    m.id = id;
    m.type = type;
    m.state = state;
    m.file_name = "m" + std::to_string(id);
    f_.library().Insert(m);
  }
  int64_t MediaCount() const { return f_.Count("SELECT COUNT(*) FROM media"); }
  std::vector<std::string> Log() const { return f_.log().Lines(); }

  db::testing::RepoFixture f_;
  // The order of these members matters: effects_ refers to calls_, and settings_ holds a pointer
  // to effects_, so settings_ must be the first to go.
  CallLog calls_;
  RecordingEffects effects_{calls_};
  Settings settings_{f_.log().logger(), Repo()};
};

TEST_F(SettingsTest, StoredSwitchesAreOnOnlyForExactTrue) {
  struct Case {
    const char* stored;
    bool on;
  };
  for (const Case& c : {Case{"true", true}, {"True", false}, {"TRUE", false}, {"1", false}}) {
    SCOPED_TRACE(c.stored);
    f_.PutSettingRow("backupCellular", c.stored);
    f_.PutSettingRow("showMap", c.stored);
    f_.Restart();
    // A new object for each case, because switches are cached after the first read and the second
    // case would otherwise still see "true".
    Settings fresh(f_.log().logger(), Repo());
    EXPECT_EQ(fresh.IsBackupCellularEnabled(), c.on);
    EXPECT_EQ(fresh.IsShowMapEnabled(), c.on);
  }
}

TEST_F(SettingsTest, NoStoredModeReadsManual) {
  // Removes the row itself, so the mode comes from the fallback and not from a stored "manual".
  f_.Exec("DELETE FROM settings WHERE key = 'backupMode'");
  f_.Restart();
  Settings fresh(f_.log().logger(), Repo());
  EXPECT_EQ(fresh.GetBackupMode(), "manual");
  EXPECT_THAT(fresh.GetUploadSettings().String(), HasSubstr("UploadSettings{BackupMode: manual, "));
}

TEST(UploadSettingsTest, Text) {
  // show_map is left out, so its default of false appears in the text.
  UploadSettings s{.backup_mode = "all", .cellular = false, .videos = true, .camera = true};
  EXPECT_EQ(s.String(),
            "UploadSettings{BackupMode: all, Cellular: false, Videos: true, Camera: true, "
            "ShowMap: false}");
}

TEST_F(SettingsTest, BackupModeAllReloadsAndManualAlsoStopsSync) {
  settings_.SetBackupMode("all");
  EXPECT_EQ(settings_.GetBackupMode(), "all");
  EXPECT_EQ(f_.SettingRow("backupMode"), "all");
  EXPECT_THAT(calls_.Take(), ElementsAre("effects TriggerGridReload"));

  settings_.SetBackupMode("manual");
  EXPECT_THAT(calls_.Take(), ElementsAre("effects StopSync", "effects TriggerGridReload"));
}

TEST_F(SettingsTest, UnknownBackupModeStopsBeforeAnyChange) {
  settings_.SetBackupMode("all");
  // Drops the lines of the valid change, so that the check at the end covers the rejected one
  // alone.
  calls_.Take();
  // "All" differs from "all" only in case and is still unknown: the mode must match exactly. The
  // stop comes before the row, the cached value or the effects are touched.
  EXPECT_THROW(settings_.SetBackupMode("All"), base::Stop);
  EXPECT_EQ(settings_.GetBackupMode(), "all");
  EXPECT_EQ(f_.SettingRow("backupMode"), "all");
  EXPECT_THAT(calls_.Take(), IsEmpty());
}

TEST_F(SettingsTest, VideoOnWhenAlreadyOnWarnsClearsCursorAndDeletesNothing) {
  f_.PutSettingRow("backupVideos", "true");
  f_.PutSettingRow("localMediaCursor", "2024-05-01T00:00:00Z");
  // A queued video, which switching videos off would delete. It must survive switching them on.
  InsertMedium(1, 1, -5);
  settings_.EnableVideo(true);
  EXPECT_THAT(Log(), Contains(HasSubstr("enable video already has this value")));
  // The cursor is cleared even though the switch did not change; the warning does not end the call
  // early.
  EXPECT_EQ(f_.SettingRow("localMediaCursor"), "");
  EXPECT_EQ(MediaCount(), 1);
  EXPECT_THAT(calls_.Take(), ElementsAre("effects TriggerGridReload"));
}

TEST_F(SettingsTest, VideoOffDeletesNotUploadedVideosAndStopsSync) {
  f_.PutSettingRow("backupVideos", "true");
  InsertMedium(1, 1, -5);  // queued video
  InsertMedium(2, 1, -6);  // ignored video
  InsertMedium(3, 1, 1);   // uploaded video
  InsertMedium(4, 0, -5);  // queued photo
  settings_.EnableVideo(false);
  EXPECT_FALSE(settings_.IsVideoEnabled());
  EXPECT_EQ(f_.SettingRow("backupVideos"), "false");
  // The two counts work together: rows 3 and 4 are both still there, and the total is 2, so
  // exactly rows 1 and 2 were deleted. An uploaded video stays, and so does a photo in any state.
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media WHERE id IN (3, 4)"), 2);
  EXPECT_EQ(MediaCount(), 2);
  EXPECT_THAT(calls_.Take(), ElementsAre("effects StopSync", "effects TriggerGridReload"));
}

TEST_F(SettingsTest, CameraOnAlwaysClearsCursorAndOffDeletesNotUploadedPhotos) {
  f_.PutSettingRow("backupCamera", "true");
  f_.PutSettingRow("localMediaCursor", "2024-05-01T00:00:00Z");
  // The switch is already on in the stored row, and the cursor is cleared all the same.
  settings_.EnableCamera(true);
  EXPECT_EQ(f_.SettingRow("localMediaCursor"), "");
  EXPECT_THAT(calls_.Take(), ElementsAre("effects TriggerGridReload"));

  InsertMedium(1, 0, -6);
  InsertMedium(2, 0, 1);
  settings_.EnableCamera(false);
  EXPECT_FALSE(settings_.IsCameraEnabled());
  // Of the two photos, the ignored one is deleted and the uploaded one stays.
  EXPECT_EQ(MediaCount(), 1);
  EXPECT_THAT(calls_.Take(), ElementsAre("effects StopSync", "effects TriggerGridReload"));
}

TEST_F(SettingsTest, SwitchesAreCachedUntilReset) {
  f_.PutSettingRow("backupCamera", "true");
  f_.PutSettingRow("backupVideos", "true");
  f_.Restart();
  Settings fresh(f_.log().logger(), Repo());
  EXPECT_TRUE(fresh.IsCameraEnabled());
  EXPECT_TRUE(fresh.IsVideoEnabled());
  // Writes beneath the Settings object, which therefore doesn't learn of the change and keeps
  // answering from its cache until Reset.
  ASSERT_TRUE(f_.repo().SetSetting(base::Context::Background(), "backupCamera", "false"));
  ASSERT_TRUE(f_.repo().SetSetting(base::Context::Background(), "backupVideos", "false"));
  EXPECT_TRUE(fresh.IsCameraEnabled());
  EXPECT_TRUE(fresh.IsVideoEnabled());
  fresh.Reset();
  EXPECT_FALSE(fresh.IsCameraEnabled());
  EXPECT_FALSE(fresh.IsVideoEnabled());
}

TEST_F(SettingsTest, CellularOffStopsUploadsOnlyWhenTheyMayNoLongerRun) {
  settings_.SetBackupCellular(true);
  EXPECT_EQ(f_.SettingRow("backupCellular"), "true");
  effects_.should_upload = true;  // on Wi-Fi
  settings_.SetBackupCellular(false);
  // Covers both calls above: switching on has no effect to record, and switching off stops nothing
  // while uploads may still run.
  EXPECT_THAT(calls_.Take(), IsEmpty());

  effects_.should_upload = false;  // on cellular
  // The value is already false, which is logged, but whether uploads may run is asked again, so
  // they are stopped this time.
  settings_.SetBackupCellular(false);
  EXPECT_THAT(Log(), Contains(HasSubstr("called SetBackupCellular with same value")));
  EXPECT_THAT(calls_.Take(), ElementsAre("effects StopUploads"));
}

TEST_F(SettingsTest, ShowMapIsStoredMarkedForSendingAndStartsSync) {
  settings_.SetShowMap(true);
  EXPECT_TRUE(settings_.IsShowMapEnabled());
  EXPECT_TRUE(f_.SettingDirty("showMap"));
  // The map switch starts a sync and, unlike the backup switches, reloads no grid.
  EXPECT_THAT(calls_.Take(), ElementsAre("effects StartSync"));
}

TEST_F(SettingsTest, UnlinkedSettingsOnlyStore) {
  // With no effects linked the setters must still store their values and must not call through the
  // null pointer.
  settings_.SetEffects(nullptr);
  settings_.SetBackupMode("manual");
  settings_.EnableVideo(false);
  settings_.SetShowMap(true);
  EXPECT_THAT(calls_.Take(), IsEmpty());
  EXPECT_EQ(f_.SettingRow("backupVideos"), "false");
}

TEST_F(SettingsTest, PlainAccessorsPassThrough) {
  ASSERT_TRUE(settings_.SetExportPath("/home/anna/export"));
  EXPECT_EQ(settings_.GetExportPath(), "/home/anna/export");
  ASSERT_TRUE(settings_.SetFacesLastClustered(true));
  EXPECT_TRUE(settings_.GetFacesLastClustered());
  settings_.SetSyncOnboardingDone(true);
  EXPECT_TRUE(settings_.IsSyncOnboardingDone());
  // A key that was never stored reads as empty text, and the last check shows that this is not
  // logged as an error.
  EXPECT_EQ(settings_.GetSettingString("nothing"), "");
  ASSERT_TRUE(settings_.SetSettingString("gridGrouping", "week"));
  EXPECT_EQ(settings_.GetSettingString("gridGrouping"), "week");
  EXPECT_THAT(Log(), Not(Contains(HasSubstr("level=ERROR"))));
}

TEST_F(SettingsTest, PassThroughsNeverReachTheKeys) {
  ASSERT_TRUE(f_.repo().SetSetting(base::Context::Background(), "apiKey", "secret-api-key"));
  // Proves that the row exists, so the empty answer below is a refusal and not a missing value.
  ASSERT_EQ(f_.repo().GetSetting(base::Context::Background(), "apiKey"), "secret-api-key");
  EXPECT_EQ(settings_.GetSettingString("apiKey"), "");
  // Writes to key rows are refused as well, for text and for switches alike.
  EXPECT_FALSE(settings_.SetSettingString("mainKey", "AAAA"));
  EXPECT_FALSE(settings_.SetSettingBool("labelKey", true));
}

}  // namespace
}  // namespace brendolax::app
