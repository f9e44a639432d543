// The areas' operations as the facade offers them: wired to one core, its task group and
// its session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "core/api/testing/fake_service.h"
#include "core/api/testing/test_account.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/facade/brendolax_core.h"
#include "core/facade/testing/internals.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::facade {
namespace {

using testing::Internals;

using ::testing::Contains;
using ::testing::HasSubstr;

// One core is taken through a whole life: used while logged out, given an account, logged out and
// closed. The order matters, since the first checks need a library without an account.
TEST(BrendolaxCoreOperationsTest, TheAreasServeTheFacadeAndLeaveNothingRunning) {
  base::testing::TempFolder folder;
  base::LogCapture log;
  // The promise and the flag are declared before the fake service, whose handler refers to them.
  // Locals are destroyed in reverse order, so both outlive the handler.
  std::promise<void> pushed;
  std::atomic<bool> first_push = true;
  api::testing::FakeService fake;
  fake.SetHandler("PUT", "/api/v1/account/feature-settings", [&](const auto&) {
    // A promise may be fulfilled once, and a second set_value throws. The exchange returns true
    // for the first push and false for later ones, so further pushes are answered without touching
    // the promise.
    if (first_push.exchange(false)) pushed.set_value();
    return api::testing::FakeReply{.status = 204};
  });
  app::CoreOptions options;
  options.logger = log.logger();
  options.leveler = log.level();
  options.base_url = fake.BaseUrl();
  options.tile_endpoint = fake.BaseUrl();
  options.probe_text_recognition = false;
  auto facade = NewBrendolaxCore(
      platform::NewDesktopPlatform("device", folder.path(), log.logger(), true), options);
  ASSERT_TRUE(facade) << facade.error().Message();
  BrendolaxCore& core = **facade;

  app::Settings& settings = core.Settings();
  EXPECT_THAT(log.Lines(), Contains(HasSubstr("must not call Settings() when not logged in")));
  settings.SetBackupMode("all");
  EXPECT_EQ(core.Settings().GetBackupMode(), "all");
  EXPECT_EQ(&core.Settings(), &settings);

  EXPECT_EQ(core.GetEnvironment(), "PROD");
  EXPECT_FALSE(core.OverrideApiEndpoint("http://example.org"));
  auto qr = core.GenerateQrCode("https://example.org/s/1");
  ASSERT_TRUE(qr);
  EXPECT_EQ((*qr)[0], 0xff);

  // A flag change starts a push in the core's group (a logout would cancel it, so the test
  // waits for it); the logout forgets the cached mode.
  const auto& account = api::testing::TestAccount::Primary();
  // The account is written straight to the repository, which logs the library in without a request
  // to the service.
  ASSERT_TRUE(Internals::Core(core).repo()->SetAccount(
      base::Context::Background(),
      db::AccountSettings{.account_id = account.id.String(),
                          .email = account.email,
                          .api_key = "stored-key",
                          .index_key = account.index_key,
                          .default_collection_key = account.default_collection_key,
                          .label_key = account.label_key,
                          .main_key = account.main_key,
                          .default_collection_id = account.default_collection_id.String()}));
  ASSERT_TRUE(core.FeatureFlags().SetFeatureEnabled("face_sync", true));
  // The wait is bounded, so a push that does not come fails the test after 30 seconds and does not
  // hang it.
  ASSERT_EQ(pushed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // This write bypasses the settings object, which was last given "all". Reading "manual" after
  // the logout therefore proves two things: the cached value was dropped, and the stored setting
  // survived.
  ASSERT_TRUE(Internals::Core(core).repo()->SetSetting(base::Context::Background(), "backupMode",
                                                       "manual"));
  EXPECT_TRUE(core.Logout());
  EXPECT_EQ(core.Settings().GetBackupMode(), "manual");
  EXPECT_TRUE(core.Close());
}

}  // namespace
}  // namespace brendolax::facade
