/*
 * Runs CoreSettingsDelegate over a real facade and a fake service, and checks what its calls leave
 * behind. A test stores its rows through the fixture, calls the delegate, and then reads back the
 * repo, the log or a rendered view model. The delegate is built from the view models open at that
 * moment, so it must not be used after the fixture opens them again.
 */
#include "core/host/settings_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/testing/facade_host_fixture.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SettingsDelegateTest : public ::testing::Test {
 protected:
  // The account goes in before Open(), so the view models start on a store that has one. Open()
  // must also come before models(), which reads the view models it makes.
  SettingsDelegateTest() {
    f_.StoreAccount();
    f_.Open();
    delegate_ = std::make_unique<CoreSettingsDelegate>(f_.facade(), f_.models());
  }

  CoreSettingsDelegate& delegate() { return *delegate_; }

  int LogLines(std::string_view text) const {
    int n = 0;
    // A line counts once however often it holds the text, since the comparison adds 0 or 1.
    for (const std::string& line : f_.log().Lines()) n += line.find(text) != std::string::npos;
    return n;
  }

  testing::FacadeHostFixture f_;
  std::unique_ptr<CoreSettingsDelegate> delegate_;
};

TEST_F(SettingsDelegateTest, TogglesAreStoredUnderTheirExactKeys) {
  struct Case {
    std::function<void(CoreSettingsDelegate&)> change;
    std::string key;
    std::optional<std::string> stored;
  };
  // The cases share one delegate and one store and run in order. "showMap" is already stored when
  // "ShowMap" is tried, so nullopt there shows that the two keys are not folded together.
  const std::vector<Case> cases = {
      {[](auto& d) { d.AutomaticBackupChanged(true); }, "backupMode", "all"},
      {[](auto& d) { d.AutomaticBackupChanged(false); }, "backupMode", "manual"},
      {[](auto& d) { d.CellularBackupChanged(true); }, "backupCellular", "true"},
      {[](auto& d) { d.SettingChanged("showMap", true); }, "showMap", "true"},
      {[](auto& d) { d.SettingChanged("backupVideos", false); }, "backupVideos", "false"},
      {[](auto& d) { d.SettingChanged("backupCamera", true); }, "backupCamera", "true"},
      // Kept across restarts: construction reads it back.
      {[](auto& d) { d.SettingChanged("notification.backup", true); }, "notification.backup",
       "true"},
      {[](auto& d) { d.SyncOnboardingDoneChanged(true); }, "syncOnboardingDone", "true"},
      {[](auto& d) { d.NotificationTimeChanged("08:30"); }, "notification.onThisDay", "08:30"},
      // Keys are compared exactly.
      {[](auto& d) { d.SettingChanged("ShowMap", false); }, "ShowMap", std::nullopt},
  };
  for (const Case& c : cases) {
    c.change(delegate());
    EXPECT_EQ(f_.Stored(c.key), c.stored) << c.key;
  }
  // Open() destroys the view models the delegate was built with, so this follows the last delegate
  // call.
  EXPECT_TRUE(f_.Open().GetViewModels().models().settings->Render().backupnotifications().value());
}

TEST_F(SettingsDelegateTest, AFolderIsReadStoredAndRescannedOnlyWhenSwitchedOn) {
  const base::Result<> unknown = delegate().FolderChanged("/no/such", true);
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().Message(), HasSubstr("get sync directory \"/no/such\": "));

  ASSERT_TRUE(f_.repo().AddSyncDirectory(base::Context::Background(), "/photos", true));
  // Switching off returns success although a scan of this same folder fails below, which shows
  // that no scan ran.
  EXPECT_TRUE(delegate().FolderChanged("/photos", false));
  EXPECT_FALSE(f_.repo().GetSyncDirectoryByName(base::Context::Background(), "/photos")->enabled);

  // Switched on, it is scanned at once, and the scan's error comes back
  // unchanged.
  const base::Result<> on = delegate().FolderChanged("/photos", true);
  // The switch is stored even though the scan fails, so an error from this call does not mean that
  // nothing changed.
  EXPECT_TRUE(f_.repo().GetSyncDirectoryByName(base::Context::Background(), "/photos")->enabled);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().Message(), "scan folder \"/photos\": sync folder not found: /photos");
}

TEST_F(SettingsDelegateTest, TheInviteCodeNeedsCodeAndAddressAndReadsWhatItCan) {
  f_.Store("referralCode", "ABC123");
  f_.Store("referralShareUrl", "");
  EXPECT_FALSE(delegate().GetInviteCode());

  f_.Store("referralShareUrl", "https://invite.example.org/ABC123");
  f_.Store("referralTotalBonusBytes", "4096");
  std::optional<screens::InviteCodeData> code = delegate().GetInviteCode();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->code, "ABC123");
  EXPECT_EQ(code->url, "https://invite.example.org/ABC123");
  // Only the total was stored. The missing bonus reads as 0 and does not hide the code.
  EXPECT_EQ(code->bonus_bytes, 0);
  EXPECT_EQ(code->total_bonus_bytes, 4096);
  EXPECT_THAT(code->invitees, IsEmpty());

  f_.Store(
      "referralRedemptions",
      R"([{"firstName":null,"bytes":1024,"status":"rewarded","date":"2024-03-05T10:00:00+01:00"},)"
      R"({"firstName":"Ana","bytes":2048,"status":"pending","date":"2024-03-05T23:30:00-05:00"}])");
  code = delegate().GetInviteCode();
  ASSERT_TRUE(code);
  ASSERT_EQ(code->invitees.size(), 2u);
  EXPECT_EQ(code->invitees[0].name, "");
  EXPECT_EQ(code->invitees[0].bonus_bytes, 1024);
  EXPECT_EQ(code->invitees[0].status, "rewarded");
  EXPECT_EQ(code->invitees[0].date, "2024-03-05");
  EXPECT_EQ(code->invitees[1].name, "Ana");
  // 23:30 at -05:00 is 04:30 on the next day in UTC, so converting first would show the wrong day.
  EXPECT_EQ(code->invitees[1].date, "2024-03-05");  // in its own offset, not UTC

  f_.Store("referralRedemptions", "not json");
  code = delegate().GetInviteCode();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->code, "ABC123");
  EXPECT_THAT(code->invitees, IsEmpty());
  // Exactly one line: the two earlier reads, with no list and with a good one, logged nothing.
  EXPECT_EQ(LogLines("failed to decode referral redemptions"), 1);
}

TEST_F(SettingsDelegateTest, AnInviteQRCodeTooLongForAnySymbolIsEmptyAndLogged) {
  EXPECT_FALSE(delegate().GetInviteQRCode("https://invite.example.org/ABC123").empty());
  // The largest QR symbol holds 2953 bytes in byte mode, so 8000 fit at no version or error
  // correction level.
  EXPECT_TRUE(delegate().GetInviteQRCode(std::string(8000, 'x')).empty());
  EXPECT_EQ(LogLines("failed to generate invite QR code"), 1);
}

TEST_F(SettingsDelegateTest, LogoutEndsOnTheLoginScreenWithTheBackStackReset) {
  // The checks follow without a wait, so the logout has to be complete when this returns.
  delegate().LogoutRequested();
  EXPECT_EQ(LogLines("logout finished"), 1);
  EXPECT_FALSE(f_.repo().IsLoggedIn(base::Context::Background()));
  const AppState app = f_.models().app->Render();
  EXPECT_EQ(app.pendingnavigation().route(), "/login");
  EXPECT_TRUE(app.pendingnavigation().reset_back_stack());
}

}  // namespace
}  // namespace brendolax::host
