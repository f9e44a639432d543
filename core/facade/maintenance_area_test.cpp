/*
 * Runs a MaintenanceArea over a fake core and judges it by results and log lines. The first test
 * sends known and unknown names through the guarded entry points, the second follows one index
 * reset through to the search sample caches.
 */
#include "core/facade/maintenance_area.h"

#include <gtest/gtest.h>

#include "core/app/null_observers.h"
#include "core/app/testing/core_over_fake.h"
#include "core/viewmodels/screens/search_categories_view_model.h"
#include "core/viewmodels/testing/fake_app.h"

namespace brendolax::facade {
namespace {

using app::NilTaskObserver;

TEST(MaintenanceAreaTest, OperationsReachTheCore) {
  app::testing::CoreOverFake f;
  // One core object fills all four parameters: components, runs, cache queue and guard.
  MaintenanceArea area(f.core(), f.core(), f.core(), f.core());
  NilTaskObserver progress;

  EXPECT_TRUE(area.TaskNames().ends_with(",Repair Time Machine,Count 100"));
  EXPECT_TRUE(area.RunTask(base::Context(), "Clear Tombstones", progress));
  // "Boom!" is a task and "Boom" is not, so a name has to match in full.
  EXPECT_TRUE(area.RunTask(base::Context(), "Boom!", progress));
  auto unknown = area.RunTask(base::Context(), "Boom", progress);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "invalid task name");

  auto bad_rep = area.CacheAllReps(base::Context(), "live_orig", progress);
  ASSERT_FALSE(bad_rep);
}

// Counts the lines that hold both texts, in either order. Each line adds 0 or 1, however often a
// text occurs in it.
size_t LinesWith(const base::LogCapture &log, std::string_view a, std::string_view b) {
  size_t n = 0;
  for (const std::string &line : log.Lines())
    n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
  return n;
}

TEST(MaintenanceAreaTest, ClearingTheSearchIndexTimesAndInvalidatesOnce) {
  app::testing::CoreOverFake f;
  MaintenanceArea area(f.core(), f.core(), f.core(), f.core());
  viewmodels::testing::FakeApp app;
  auto categories = std::make_shared<screens::SearchCategoriesViewModel>(app);
  // One real view model is enough here; the detail screen may be null.
  area.search_samples().SetViewModels(categories, nullptr);
  NilTaskObserver progress;

  ASSERT_TRUE(area.RunTask(base::Context(), "Clear Search Index", progress));
  // Exactly one of each line shows that the reset is neither timed nor invalidated a second time
  // on its way through the layers.
  EXPECT_EQ(LinesWith(f.log(), "started", "name=ResetSearchIndex"), 1u);
  EXPECT_EQ(LinesWith(f.log(), "finished", "name=ResetSearchIndex"), 1u);
  EXPECT_EQ(LinesWith(f.log(), "invalidated search sample viewmodel caches", "search index reset"),
            1u);
  // Closed by hand while the app it was built on is still alive.
  categories->Close();
}

}  // namespace
}  // namespace brendolax::facade
