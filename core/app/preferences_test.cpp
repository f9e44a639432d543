/*
 * Checks, on a core running over a fake service, that changes to flags and settings lead to a
 * push, a grid reload or a dropped cache. Pushes and reloads run on the core's threads, so the
 * tests wait for those before looking at requests or recorded calls.
 */
#include "core/app/preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/testing/core_over_fake.h"
#include "core/app/testing/recording_observers.h"

namespace brendolax::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr std::string_view kPushPath = "/api/v1/account/feature-settings";

class PreferencesTest : public ::testing::Test {
 protected:
  size_t Pushes() {
    size_t n = 0;
    for (const auto& r : f_.service().Requests()) n += r.path == kPushPath;
    return n;
  }

  testing::CoreOverFake f_;
  Core& core_ = f_.core();
  // The core fills all four roles the constructor asks for: components, runs, guard and session.
  Preferences prefs_{core_, core_, core_, core_};
};

TEST_F(PreferencesTest, AFlagChangeWhileLoggedOutIsKeptForALaterPush) {
  EXPECT_FALSE(prefs_.ShouldUpload());
  ASSERT_TRUE(prefs_.flags().SetFeatureEnabled("face_sync", true));
  f_.core().threads().Wait();
  EXPECT_EQ(Pushes(), 0u);
  EXPECT_THAT(f_.log().Lines(),
              Contains(HasSubstr("skipping settings sync because device is offline")));

  f_.StoreAccount();
  EXPECT_TRUE(prefs_.ShouldUpload());  // the desktop is on Wi-Fi
  ASSERT_TRUE(prefs_.flags().SetFeatureEnabled("no_ai", true));
  f_.core().threads().Wait();
  ASSERT_EQ(Pushes(), 1u);
  // The body holds the flag set while logged out; changing no_ai started this push but is not part
  // of it.
  EXPECT_EQ(nlohmann::json::parse(f_.service().LastRequest()->body),
            nlohmann::json({{"featureFlags", {{"faceSync", true}}}}));
}

TEST_F(PreferencesTest, ChangesReloadTheGridAndLogoutForgetsTheCache) {
  testing::CallLog calls;
  f_.core().hub().RegisterGridObserver(
      std::make_shared<testing::RecordingGridObserver>("grid", calls));
  prefs_.settings().SetBackupMode("all");
  f_.core().threads().Wait();
  EXPECT_THAT(calls.Take(), Contains("grid ReloadGrid"));
  EXPECT_EQ(prefs_.settings().GetBackupMode(), "all");

  f_.StoreAccount();
  // Writing to the repository directly bypasses the cached "all". Reading "manual" after the
  // logout therefore shows that the cache was dropped.
  ASSERT_TRUE(f_.core().repo()->SetSetting(base::Context::Background(), "backupMode", "manual"));
  EXPECT_TRUE(f_.core().Logout());
  EXPECT_EQ(prefs_.settings().GetBackupMode(), "manual");
}

}  // namespace
}  // namespace brendolax::app
