#include "core/db/sql/zone_offset_cache.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brendolax::db {
namespace {

// A zone of +1h that moves to +2h at an odd second of one day, and back at midnight UTC
// two days later, counting how often it is asked.
constexpr int64_t kSpring = 1'711'846'817;  // 2024-03-31T01:00:17Z
constexpr int64_t kAutumn = 1'712'016'000;  // 2024-04-02T00:00:00Z
int asked = 0;

int FakeZone(int64_t t) {
  ++asked;
  return t >= kSpring && t < kAutumn ? 7200 : 3600;
}

TEST(ZoneOffsetCacheTest, FindsChangesToTheSecondAndAsksOncePerDay) {
  ZoneOffsetCache cache(&FakeZone);
  for (int64_t t : {kSpring - 86400 * 3, kSpring - 1, kSpring, kSpring + 1, kAutumn - 1, kAutumn,
                    kAutumn + 1, kSpring - 3600, kSpring - 7200, int64_t{-1}, int64_t{0}}) {
    EXPECT_EQ(cache.OffsetAt(t), FakeZone(t)) << t;
  }
  asked = 0;
  for (int64_t t = kSpring - 7200; t < kSpring + 7200; t += 13) cache.OffsetAt(t);
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace brendolax::db
