#include "core/facade/maintenance_area.h"

#include <gtest/gtest.h>

#include "core/app/testing/core_over_fake.h"

namespace brendolax::facade {
namespace {

class SilentProgress final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t) override {}
  void SetMessage(const std::string &) override {}
  void SetTotal(int64_t) override {}
};

TEST(MaintenanceAreaTest, OperationsReachTheCore) {
  app::testing::CoreOverFake f;
  MaintenanceArea area(f.core());
  SilentProgress progress;

  EXPECT_TRUE(area.TaskNames().ends_with(",Repair Time Machine,Count 100"));
  EXPECT_TRUE(area.RunTask(base::Context(), "Clear Tombstones", progress));
  EXPECT_TRUE(area.RunTask(base::Context(), "Boom!", progress));
  auto unknown = area.RunTask(base::Context(), "Boom", progress);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "invalid task name");

  auto bad_rep = area.CacheAllReps(base::Context(), "live_orig", progress);
  ASSERT_FALSE(bad_rep);
}

}  // namespace
}  // namespace brendolax::facade
