#include "core/facade/facade_areas.h"

#include <gtest/gtest.h>

#include "core/app/testing/core_over_fake.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::facade {
namespace {

class SilentProgress final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t) override {}
  void SetMessage(const std::string&) override {}
  void SetTotal(int64_t) override {}
};

TEST(FacadeAreasTest, AnExportAsksForALoginBeforeItWritesAnything) {
  app::testing::CoreOverFake f;
  FacadeAreas areas(f.core());
  base::testing::TempFolder target;
  SilentProgress progress;

  auto exported = areas.exporter().ExportCtx(base::Context(), target.path() + "/out", progress);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().Message(), "requires logged in account");
  EXPECT_FALSE(std::filesystem::exists(target.path() + "/out"));
}

}  // namespace
}  // namespace brendolax::facade
