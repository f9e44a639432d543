/*
 * Checks the count against a hand calculation with a fake clock.
 */
#include "core/db/repo/cache_epoch.h"

#include <gtest/gtest.h>

#include "core/base/fake_clock.h"

namespace brendolax::db {
namespace {

TEST(CacheEpochTest, CountsMicrosecondsSinceTheEpoch) {
  base::FakeClock clock;          // 2026-01-01T00:00:00Z
  // 22 days to 1 November, then 30 and 31, make 83.
  const int64_t days = 83 + 365;  // 2024-10-10 to 2025-01-01, then 2025
  const int64_t expected = (days * 86400 - (10 * 3600 + 10 * 60)) * 1'000'000;
  EXPECT_EQ(SinceCacheEpoch(clock), expected);
  // 1999 ns hold one whole microsecond; the other 999 are dropped.
  clock.Advance(base::nanoseconds(1999));
  EXPECT_EQ(SinceCacheEpoch(clock), expected + 1);
}

}  // namespace
}  // namespace brendolax::db
