#include "core/intake/core_intake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "core/api/testing/silent_listener.h"
#include "core/app/testing/core_over_fake.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::intake {
namespace {

using ::testing::HasSubstr;

class CoreIntakeTest : public ::testing::Test {
 protected:
  CoreIntakeTest() { f_.StoreAccount(); }

  size_t ConfirmedOnService() {
    return f_.fake().With([](api::testing::FakeState& s) {
      return static_cast<size_t>(std::ranges::count_if(s.creations.media, [](const auto& created) {
        return created.second.confirmed.has_value();
      }));
    });
  }

  const base::Context ctx_ = base::Context::Background();
  app::testing::CoreOverFake f_;
  app::Core& core_ = f_.core();
  CoreIntake intake_{core_, core_, core_, nullptr, nullptr};
};

TEST_F(CoreIntakeTest, AQueuedPhotoStartedThroughTheRunsIsUploadedToTheService) {
  const std::string path = f_.folder().Write("photos/a.jpg", "");
  ASSERT_TRUE(platform::testing::MakeJpeg(path, 64, 48));
  ASSERT_TRUE(
      intake_.intake().AddLocalMediaItemToBackup(ctx_, path, "2024-05-01T10:00:00Z", 0, "photos"));

  intake_.runs().StartUploads();
  intake_.uploads().WaitForUploads();

  EXPECT_EQ(ConfirmedOnService(), 1u);
  const auto stats = f_.core().repo()->GetSyncStats(ctx_);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->not_uploaded, 0);
  EXPECT_THAT(f_.log().Text(), HasSubstr("called StartUploads"));
}

// The run after a failed one would leave the failed photo alone; a reset of the upload
// errors, as the user asks for it, lets it try the photo again.
TEST_F(CoreIntakeTest, AResetOfTheUploadErrorsLetsTheNextRunTryAgainWhatTheLastOneFailed) {
  ASSERT_TRUE(f_.core().repo()->SetBackupMode(ctx_, "all"));
  const std::string path = f_.folder().Write("photos/a.jpg", "");
  ASSERT_TRUE(platform::testing::MakeJpeg(path, 64, 48));
  ASSERT_TRUE(
      intake_.intake().AddLocalMediaItemToBackup(ctx_, path, "2024-05-01T10:00:00Z", 0, "photos"));
  f_.fake().With([](api::testing::FakeState& s) {
    // In session, so that the closing remote sync does not log the account out.
    s.login.in_session = true;
    s.login.api_key = "api-key";
    s.faults.Add("POST", "/api/v1/media", 1, {.status = 503});
  });
  const auto creations = [&] {
    return std::ranges::count_if(f_.service().RequestLines(),
                                 [](const std::string& l) { return l == "POST /api/v1/media"; });
  };
  const auto run = [&] {
    intake_.runs().StartUploads();
    intake_.uploads().WaitForUploads();
  };

  run();
  EXPECT_EQ(creations(), 1) << ::testing::PrintToString(f_.service().RequestLines());
  ASSERT_TRUE(intake_.uploads().ResetUploadErrors());
  run();
  EXPECT_EQ(creations(), 2);
  EXPECT_EQ(ConfirmedOnService(), 1u);
}

TEST_F(CoreIntakeTest, ASyncStartedThroughTheRunsPullsFromTheService) {
  intake_.runs().StartSync();
  intake_.runs().WaitForSync();

  const auto lines = f_.service().RequestLines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
    return l.find("/sync") != std::string::npos;
  })) << ::testing::PrintToString(lines);
}

// What a sync and the upload run after it cost against a service that takes connections
// and never answers.
struct SilentRuns {
  std::chrono::steady_clock::duration elapsed;
  int requests = 0;
};

SilentRuns SyncAndUploadAgainstASilentService(int queued, base::Duration timeout) {
  const base::Context ctx;
  api::testing::SilentListener silent;
  app::testing::CoreOverFake f(timeout);
  f.StoreAccount();
  EXPECT_TRUE(f.core().repo()->SetSetting(ctx, "backupMode", "all"));  // as sync sets it
  CoreIntake intake(f.core(), f.core(), f.core(), nullptr, nullptr);
  for (int i = 0; i < queued; ++i) {
    const std::string path = f.folder().Write("photos/" + std::to_string(i) + ".jpg", "");
    EXPECT_TRUE(platform::testing::MakeJpeg(path, 64, 48));
    std::ofstream(path, std::ios::app) << i;  // no two alike
    EXPECT_TRUE(
        intake.intake().AddLocalMediaItemToBackup(ctx, path, "2024-05-01T10:00:00Z", 0, "photos"));
  }
  f.core().api_client()->SetBaseUrl(silent.BaseUrl());

  const auto started = std::chrono::steady_clock::now();
  intake.runs().StartSync();
  intake.runs().WaitForSync();
  intake.runs().StartUploads();
  intake.uploads().WaitForUploads();
  const SilentRuns cost{std::chrono::steady_clock::now() - started, silent.Connections()};

  for (const app::Run run : {app::Run::kSync, app::Run::kUpload}) {
    const std::optional<base::Error> stopped = intake.silence().LastError(run);
    EXPECT_TRUE(stopped && stopped->Is(ErrServiceNotAnswering()));
  }
  EXPECT_THAT(intake.silence().LastError(app::Run::kSync).value_or(base::Error("")).Message(),
              HasSubstr("service not answering: 3 requests in a row got no reply in time"));
  // Every photo waits for the next run.
  EXPECT_EQ(f.core().repo()->CountUnfinishedItems(ctx, kUploadErrorLimit).value(), queued);
  return cost;
}

// A few time-outs end the sync, however long the queue, and the upload run after it
// spends none: before, each sync step and each queued photo waited out a time-out of its
// own.
TEST(CoreIntakeSilentServiceTest, AFewTimeOutsEndTheSyncAndUploadRunsWhateverTheQueue) {
  constexpr auto kTimeout = std::chrono::milliseconds(300);
  const SilentRuns few = SyncAndUploadAgainstASilentService(2, kTimeout);
  const SilentRuns many = SyncAndUploadAgainstASilentService(40, kTimeout);
  for (const SilentRuns& runs : {few, many}) {
    EXPECT_LE(runs.requests, kTimeoutsInARow);
    EXPECT_LT(runs.elapsed, (kTimeoutsInARow + 1) * kTimeout);
  }
  EXPECT_LT(many.elapsed, few.elapsed + 2 * kTimeout);
}

}  // namespace
}  // namespace brendolax::intake
