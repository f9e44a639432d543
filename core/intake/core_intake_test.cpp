#include "core/intake/core_intake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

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

TEST_F(CoreIntakeTest, ASyncStartedThroughTheRunsPullsFromTheService) {
  intake_.runs().StartSync();
  intake_.runs().WaitForSync();

  const auto lines = f_.service().RequestLines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
    return l.find("/sync") != std::string::npos;
  })) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace brendolax::intake
