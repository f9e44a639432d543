#include "core/facade/facade_areas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/api/testing/other_device.h"
#include "core/app/null_observers.h"
#include "core/app/testing/core_over_fake.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::facade {
namespace {

using app::NilTaskObserver;

TEST(FacadeAreasTest, AnExportAsksForALoginBeforeItWritesAnything) {
  app::testing::CoreOverFake f;
  FacadeAreas areas(f.core());
  base::testing::TempFolder target;
  NilTaskObserver progress;

  auto exported = areas.exporter().ExportCtx(base::Context(), target.path() + "/out", progress);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().Message(), "requires logged in account");
  EXPECT_FALSE(std::filesystem::exists(target.path() + "/out"));
}

// A collection the service does not know yet goes up with every other local change before it is
// shared: the share must not point at a state of the library the service has not seen.
TEST(FacadeAreasTest, AShareOfALocalCollectionPushesEveryLocalChangeFirst) {
  app::testing::CoreOverFake f;
  f.StoreAccount();
  const base::Context ctx;
  FacadeAreas areas(f.core());
  api::MediaMetaData meta;
  meta.name = "sea.jpg";
  meta.timestamp = base::Time::FromUnix(1'704'065'400);
  const api::ID served = f.fake().With([&](api::testing::FakeState& s) {
    const api::ID id = s.NewId();
    s.media.Put(api::testing::OtherDevice().Medium(meta, id), s.now);
    return id;
  });
  ASSERT_TRUE(areas.intake().steps().SyncRemoteChanges(ctx, nullptr));
  const int64_t medium = f.core().repo()->FindMediaByRemoteId(ctx, served).value()->id;
  // A like not pushed yet (the library's own like would start a sync of its own).
  const int64_t liked[] = {medium};
  ASSERT_TRUE(f.core().repo()->SetMediaLikedBulk(ctx, liked, true));
  const auto trip = areas.collections().collections().CreateCollection(ctx, "Trip");
  ASSERT_TRUE(trip) << trip.error().Message();
  ASSERT_TRUE(areas.collections().collections().AddToCollection(ctx, trip->id, liked));
  f.service().ClearRequests();

  sharing::ShareCollectionParameters params{.valid_minutes = 60, .collection_id = trip->id};
  const auto shared = areas.share().shares().CreateCollectionShareSync(ctx, params);
  ASSERT_TRUE(shared) << shared.error().Message();
  const std::vector<std::string> lines = f.service().RequestLines();
  const auto sent = [&](std::string_view line) {
    return std::ranges::find(lines, line) != lines.end();
  };
  EXPECT_TRUE(sent("PUT /api/v1/media/push")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(sent("POST /api/v1/share")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(f.core().repo()->GetCollectionById(ctx, trip->id)->collection.remote_id);
}

}  // namespace
}  // namespace brendolax::facade
