/*
 * Drives the settings view model with a fake delegate that logs its calls and a recorder that
 * keeps the pushed states. The tests compare both sides: what the screen shows and what the core
 * hears, in which order and on which thread. Calls that go through the forward queue need a wait
 * on the log before it is read; direct calls can be checked at once. A last test runs without a
 * delegate.
 */
#include "core/viewmodels/screens/settings_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/i18n/translations.h"
#include "core/viewmodels/screens/testing/fake_settings_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// 2^30 bytes, which the formatter shows as "1 GB", as its units step by 1024.
constexpr int64_t kGiB = int64_t{1} << 30;

// Writes each toggle as "showMap=on" or "showMap=off" in list order, so one matcher checks ids,
// values and order together.
std::vector<std::string> Ids(const google::protobuf::RepeatedPtrField<ToggleSetting>& list) {
  std::vector<std::string> ids;
  for (const ToggleSetting& t : list) ids.push_back(t.id() + "=" + (t.value() ? "on" : "off"));
  return ids;
}

ClickedEvent Click(const std::string& id) {
  ClickedEvent click;
  click.set_id(id);
  return click;
}

// The numbers give short texts: 10 * kGiB reads "10 GB" and 1536 reads "1.5 kB". The second
// invitee has no name and a status without a translation, to reach both fallbacks.
InviteCodeData Invite(const std::string& url) {
  return {
      .code = "ABC",
      .url = url,
      .bonus_bytes = 10 * kGiB,
      .total_bonus_bytes = 1536,
      .invitees = {{"Ann", 10 * kGiB, "rewarded", "2024-05-01"}, {"", 0, "lost", "2024-05-02"}}};
}

// The fixture connects delegate and recorder before each test. The recorder lives in the base
// class, so it is destroyed after settings_ and can still take states while the view model closes.
class SettingsViewModelTest : public testing::RecordedStatesTest<SettingsState> {
 protected:
  SettingsViewModelTest() {
    settings_.SetDelegate(delegate_);
    settings_.SetHandler(states.Handler());
  }

  // Declared before settings_, whose initialiser dereferences it; members are built in the order
  // of declaration.
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::shared_ptr<testing::FakeSettingsDelegate> delegate_ =
      std::make_shared<testing::FakeSettingsDelegate>();
  // The folders are given out of order on purpose, and flags not named here start as false.
  SettingsViewModel settings_{TranslateWith(*translations_),
                              {.photos_count = 3,
                               .enabled_folders = {{"/b", true}, {"/a", false}, {"/C", true}},
                               .map_enabled = true,
                               .version = "1.5.1"}};
};

TEST_F(SettingsViewModelTest, RendersStorageCountsAndTogglesInTheirOrder) {
  const SettingsState s = settings_.Render();
  EXPECT_EQ(s.storage_usage(), "0 B / 0 B");
  EXPECT_EQ(s.storage_usage_percent(), 0);
  EXPECT_EQ(s.media_counts(0).ShortDebugString(), R"(media_type: "Photos" count: 3)");
  // The label is the translation of the key "MotionPhotos", not the key itself.
  EXPECT_EQ(s.media_counts(2).media_type(), "Motion Photos");
  EXPECT_THAT(Ids(s.backup_settings()), ElementsAre("backupMode=off", "backupCellular=off"));
  EXPECT_THAT(Ids(s.media_settings()), ElementsAre("backupCamera=off", "backupVideos=off"));
  EXPECT_THAT(Ids(s.privacy_settings()), ElementsAre("showMap=on"));
  EXPECT_EQ(s.privacy_settings(0).name(), "Show GPS Map");
  // Byte order puts "/C" before "/a", since capital letters have lower codes than small ones.
  EXPECT_THAT(Ids(s.enabled_folders()), ElementsAre("/C=on", "/a=off", "/b=on"));
  EXPECT_EQ(s.backupnotifications().id(), "notification.backup");
  EXPECT_EQ(s.version(), "1.5.1");
  EXPECT_FALSE(s.has_invite_code());

  struct Case {
    int64_t used, total;
    const char* text;
    int percent;
  };
  // The cases cover an empty account, one over its quota (1500 of 1000 is 150 percent), a cut
  // fraction (99.9 becomes 99), a total of zero, and a ratio of 2^62 that is held at the largest
  // int32_t, 2147483647. The text "1000 B" shows that kilobytes start at 1024.
  for (const Case& c :
       {Case{0, 5 * kGiB, "0 B / 5 GB", 0}, Case{1500, 1000, "1.5 kB / 1000 B", 150},
        Case{999, 1000, "999 B / 1000 B", 99}, Case{9, 0, "9 B / 0 B", 0},
        Case{int64_t{1} << 62, 1, "4 EB / 1 B", 2147483647}}) {
    settings_.SetStorage(c.used, c.total);
    EXPECT_EQ(states.Last().storage_usage(), c.text);
    EXPECT_EQ(states.Last().storage_usage_percent(), c.percent) << c.text;
  }
}

TEST_F(SettingsViewModelTest, EachToggleChangesItsFieldAndTellsTheCore) {
  for (const char* id : {"showMap", "backupMode", "backupCamera", "backupVideos",
                         "syncOnboardingDone", "notification.backup"}) {
    // showMap starts on and is switched off, while the others start off and are switched on, so
    // each toggle really changes its flag. The std::string makes this a comparison of text, not of
    // pointers.
    ASSERT_TRUE(settings_.ToggleSetting(id, id != std::string("showMap"), "ignored"));
  }
  ASSERT_TRUE(settings_.ToggleSetting("notification.onThisDay", true, "09:30"));
  // These forwards run on the worker, so the log is complete only after the seventh call has
  // arrived.
  ASSERT_TRUE(delegate_->log.WaitFor(7));
  EXPECT_THAT(
      delegate_->log.Calls(),
      ElementsAre("SettingChanged(showMap,false)", "AutomaticBackupChanged(true)",
                  "SettingChanged(backupCamera,true)", "SettingChanged(backupVideos,true)",
                  "SyncOnboardingDoneChanged(true)", "SettingChanged(notification.backup,true)",
                  "NotificationTimeChanged(09:30)"));
  const SettingsState s = states.Last();
  EXPECT_THAT(Ids(s.backup_settings()), ElementsAre("backupMode=on", "backupCellular=off"));
  EXPECT_THAT(Ids(s.media_settings()), ElementsAre("backupCamera=on", "backupVideos=on"));
  EXPECT_THAT(Ids(s.privacy_settings()), ElementsAre("showMap=off"));
  EXPECT_TRUE(s.sync_onboarding_done());
  EXPECT_TRUE(s.automatic_backup());
  EXPECT_TRUE(s.backupnotifications().value());
  EXPECT_EQ(s.notificationtimeonthisday(), "09:30");
  // Seven toggles push seven states, which also shows that SetHandler alone pushed none.
  EXPECT_EQ(states.Count(), 7u);
}

TEST_F(SettingsViewModelTest, CellularAndFolderTogglesAskTheCoreOnTheCallersThread) {
  ASSERT_TRUE(settings_.ToggleSetting("backupCellular", true, ""));
  // No wait is needed, because the call was made on this thread before ToggleSetting returned.
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CellularBackupChanged(true)"));
  EXPECT_THAT(Ids(states.Last().backup_settings()),
              ElementsAre("backupMode=off", "backupCellular=on"));

  ASSERT_TRUE(settings_.ToggleSetting("/a", true, ""));
  // A path the core does not know is listed anyway, and the core's refusal is the answer.
  delegate_->folder_answer = base::Error("unknown folder");
  const base::Result<> refused = settings_.ToggleSetting("/new", true, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "unknown folder");
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("CellularBackupChanged(true)", "FolderChanged(/a,true)",
                          "FolderChanged(/new,true)"));
  // "/new" is listed as on although the core refused it: the toggle is applied before the core is
  // asked, and the error does not take it back.
  EXPECT_THAT(Ids(states.Last().enabled_folders()),
              ElementsAre("/C=on", "/a=on", "/b=on", "/new=on"));

  // A setting id is never a folder.
  settings_.SetEnabledDirectories({{"showMap", true}});
  // A folder named like a setting is in the list, yet the id is looked up in the toggle table
  // first, so the map setting changes.
  ASSERT_TRUE(settings_.ToggleSetting("showMap", true, ""));
  EXPECT_THAT(Ids(states.Last().enabled_folders()), ElementsAre("showMap=on"));
  ASSERT_TRUE(settings_.ToggleSetting("showMap", false, ""));
  // The folder entry keeps its value while the setting of the same name goes off.
  EXPECT_THAT(Ids(states.Last().enabled_folders()), ElementsAre("showMap=on"));
  EXPECT_THAT(Ids(states.Last().privacy_settings()), ElementsAre("showMap=off"));
}

// Quick toggles of one setting must reach the core in the order they were made, or the
// stored setting ends opposite to the screen.
TEST_F(SettingsViewModelTest, QuickTogglesReachTheCoreInTheirOrder) {
  // Holding the first call makes the other 39 forwards pile up behind it, which is where a wrong
  // order would show.
  delegate_->hold_first = true;
  constexpr int kToggles = 40;
  std::vector<std::string> want;
  for (int i = 0; i < kToggles; ++i) {
    // Even rounds switch on and odd ones off. The last round is 39, so the setting must end off on
    // the screen and in the core.
    const bool on = i % 2 == 0;
    ASSERT_TRUE(settings_.ToggleSetting("showMap", on, ""));
    want.push_back(std::string("SettingChanged(showMap,") + (on ? "true" : "false") + ")");
    if (i == 0) delegate_->WaitUntilHeld();  // the core is busy with the first one
  }
  // The held call has to be let go before the wait below, which needs all 40 calls.
  delegate_->Release();
  ASSERT_TRUE(delegate_->log.WaitFor(kToggles));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAreArray(want));
  EXPECT_THAT(Ids(states.Last().privacy_settings()), ElementsAre("showMap=off"));
}

TEST_F(SettingsViewModelTest, TheInviteBlockShowsTheCodeItsBonusAndWhoRedeemedIt) {
  delegate_->SetInvite(Invite("https://invite/ABC"));
  // Called directly, the click runs on this thread, so the new state is there when it returns.
  settings_.HandleClickedEvent(Click("load_invite_code"));
  const SettingsState shown = states.Last();
  ASSERT_TRUE(shown.has_invite_code());
  const InviteCode& block = shown.invite_code();
  EXPECT_EQ(block.share_text(),
            "Get 10 GB bonus storage for brendolax with invite code ABC: https://invite/ABC");
  EXPECT_EQ(block.info_text(),
            "Invite friends :) When they subscribe to a paid plan, you both get 10 GB extra "
            "storage.");
  // 1536 / 1024 is 1.5.
  EXPECT_EQ(block.total_bonus_text(), "1.5 kB");
  EXPECT_EQ(block.bonus_bytes(), 10 * kGiB);
  EXPECT_EQ(block.redeemed_title(), "Redeemed by");
  ASSERT_EQ(block.invitees_size(), 2);
  EXPECT_EQ(block.invitees(0).ShortDebugString(),
            R"(name: "Ann" bonus: "10 GB" status: "Rewarded" date: "2024-05-01")");
  // A deleted user and a status without translation.
  EXPECT_EQ(block.invitees(1).name(), "Former member");
  // A key that has no translation is shown as it is.
  EXPECT_EQ(block.invitees(1).status(), "settings.referral.status.lost");
  EXPECT_EQ(block.qr_code(), "");

  // When the core has no invite data any more, loading again takes the block off the screen.
  delegate_->SetInvite(std::nullopt);
  settings_.HandleClickedEvent(Click("load_invite_code"));
  EXPECT_FALSE(states.Last().has_invite_code());
}

TEST_F(SettingsViewModelTest, TheQrImageIsAskedForOnceForTheBlockShown) {
  settings_.HandleClickedEvent(Click("load_invite_qr_code"));  // no block yet
  // The click found no block to work on and asked nothing, but still pushed the unchanged state
  // once.
  EXPECT_EQ(states.Count(), 1u);
  delegate_->SetInvite(Invite("https://invite/ABC"));
  delegate_->qr_code = "PNG";
  settings_.HandleClickedEvent(Click("load_invite_code"));
  settings_.HandleClickedEvent(Click("load_invite_qr_code"));
  EXPECT_EQ(states.Last().invite_code().qr_code(), "PNG");
  // The block has its image by now, so this click does not reach the delegate and the log below
  // holds a single request for the image.
  settings_.HandleClickedEvent(Click("load_invite_qr_code"));
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("GetInviteCode", "GetInviteQRCode(https://invite/ABC)"));

  // A refresh brings a block without image; one for another address meanwhile keeps none.
  settings_.RefreshAll("a@b.c", "A B", "t", "1", 512, 1024, 4, 5, 6, "1.5.2");
  // RefreshAll loaded a new block, and a new block starts without an image even when its address
  // is the same.
  EXPECT_EQ(states.Last().invite_code().qr_code(), "");
  EXPECT_EQ(states.Last().name(), "A B");
  // 512 of 1024 bytes.
  EXPECT_EQ(states.Last().storage_usage_percent(), 50);
  EXPECT_EQ(states.Last().media_counts(2).count(), 6);
  EXPECT_EQ(states.Last().version(), "1.5.2");
  // Replaces the block while the image for the first address is being fetched. The nested click
  // takes the view model's lock, so this would hang if the image were requested with the lock
  // held.
  delegate_->while_drawing_qr_code = [&] {
    delegate_->SetInvite(Invite("https://invite/XYZ"));
    settings_.HandleClickedEvent(Click("load_invite_code"));
  };
  settings_.HandleClickedEvent(Click("load_invite_qr_code"));
  EXPECT_EQ(states.Last().invite_code().url(), "https://invite/XYZ");
  // The image belonged to the ABC address and the block now carries XYZ, so the image is dropped.
  EXPECT_EQ(states.Last().invite_code().qr_code(), "");
}

TEST_F(SettingsViewModelTest, LogoutShowsLoadingAtOnceUntilTheScreenIsAcquiredAgain) {
  SettingsAction logout;
  *logout.mutable_click() = Click("logout");
  ASSERT_TRUE(settings_.HandleAction(logout));
  // HandleAction runs the click on another thread, so the test waits for the state instead of
  // reading the last one.
  ASSERT_TRUE(states.WaitFor([](const SettingsState& s) { return s.is_logout_loading(); }));
  // The request is posted to the queue separately from the state, so it needs a wait of its own.
  ASSERT_TRUE(delegate_->log.WaitFor(1));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LogoutRequested"));
  settings_.ResetLogoutLoading();
  EXPECT_FALSE(states.Last().is_logout_loading());
  // An action with neither toggle nor click answers success.
  ASSERT_TRUE(settings_.HandleAction(SettingsAction()));
}

TEST_F(SettingsViewModelTest, TextsFromOutsideReachTheShellAsUtf8) {
  // The byte f6 is "ö" in Latin-1 but invalid here as UTF-8, so it is dropped and "Jrg" remains.
  // The two e9 bytes in the path below go the same way.
  settings_.SetAccountInfo("a@b.c", "J\xf6rg", "t", "1");
  settings_.SetEnabledDirectories({{"/photos/\xe9t\xe9", true}});
  EXPECT_EQ(states.Last().name(), "Jrg");
  EXPECT_EQ(states.Last().enabled_folders(0).id(), "/photos/t");
}

// Without a delegate every change still shows.
TEST(SettingsWithoutDelegateTest, ChangesShowAndNothingIsAsked) {
  auto translations = i18n::NewTranslations();
  SettingsViewModel settings(TranslateWith(*translations), {});
  // With no core to ask, a folder toggle answers success.
  EXPECT_TRUE(settings.ToggleSetting("/x", true, ""));
  EXPECT_TRUE(settings.ToggleSetting("backupMode", true, ""));
  settings.HandleClickedEvent(Click("load_invite_code"));
  // The loading flag is set even though nobody receives the request.
  settings.HandleClickedEvent(Click("logout"));
  const SettingsState s = settings.Render();
  EXPECT_TRUE(s.automatic_backup());
  EXPECT_TRUE(s.is_logout_loading());
  EXPECT_THAT(Ids(s.enabled_folders()), ElementsAre("/x=on"));
}

}  // namespace
}  // namespace brendolax::screens
