/*
 * Exercises the feature flags against a fixture library and a log of the effects they start.
 * Setting a listed flag stores a row under "feature_" plus its name, marks it dirty and then calls
 * the effects. The tests read row and mark back through the fixture and take the calls from the
 * shared log, so storing and starting are checked apart.
 */
#include "core/app/feature_flags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/testing/recording_effects.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::app {
namespace {

using testing::CallLog;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using testing::RecordingEffects;

class FeatureFlagsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the effects are ready when the flags get their
  // address.
  FeatureFlagsTest() { flags_.SetEffects(&effects_); }

  db::testing::RepoFixture f_;
  CallLog calls_;
  // Keeps to this order: the effects need the log above, and the flags below need the fixture's
  // repo.
  RecordingEffects effects_{calls_};
  // The fixture owns the repo, so the deleter does nothing; a default one would delete it a second
  // time.
  FeatureFlags flags_{std::shared_ptr<db::Repo>(&f_.repo(), [](db::Repo*) {})};
};

TEST_F(FeatureFlagsTest, ListsTheNineFlagsInOrderAllOffOnAFreshLibrary) {
  EXPECT_EQ(FeatureFlags::GetFlags(),
            "share_links,no_ai,no_crash_log,face_recognition,face_sync,face_debug,"
            "disable_parallel_processing,debug_logs,record_logs");
  const auto states = flags_.GetAllFlagStates();
  ASSERT_EQ(states.size(), 9u);
  EXPECT_EQ(states[3].name, "face_recognition");
  EXPECT_THAT(states, Each(Field(&FeatureFlagState::enabled, false)));
  EXPECT_EQ(nlohmann::json(FeatureFlagState{.enabled = true, .name = "no_ai"}).dump(),
            R"({"enabled":true,"name":"no_ai"})");
}

TEST_F(FeatureFlagsTest, SettingAListedFlagStoresMarksAndStartsAPush) {
  ASSERT_TRUE(flags_.SetFeatureEnabled("face_sync", true));
  EXPECT_EQ(f_.SettingRow("feature_face_sync"), "true");
  EXPECT_TRUE(f_.SettingDirty("feature_face_sync"));
  EXPECT_TRUE(flags_.IsFeatureEnabled("face_sync"));
  // Both effects follow in this order, even though face_sync is no logging flag.
  EXPECT_THAT(calls_.Take(),
              ElementsAre("effects ApplyLoggingFeatureFlags", "effects StartSettingsPush"));
}

TEST_F(FeatureFlagsTest, NamesOutsideTheListAreRefusedAndReadOff) {
  // The match is case-sensitive: face_sync is listed, FACE_SYNC is not.
  auto set = flags_.SetFeatureEnabled("FACE_SYNC", true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().Message(), "invalid feature: FACE_SYNC");
  EXPECT_FALSE(flags_.IsFeatureEnabled("made_up"));
  EXPECT_EQ(f_.SettingRow("feature_FACE_SYNC"), std::nullopt);
  EXPECT_EQ(f_.SettingRow("feature_made_up"), std::nullopt);
  EXPECT_THAT(calls_.Take(), IsEmpty());
}

TEST_F(FeatureFlagsTest, UnlinkedFlagsOnlyStoreAndMark) {
  flags_.SetEffects(nullptr);
  ASSERT_TRUE(flags_.SetFeatureEnabled("debug_logs", true));
  EXPECT_TRUE(f_.SettingDirty("feature_debug_logs"));
  EXPECT_THAT(calls_.Take(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::app
