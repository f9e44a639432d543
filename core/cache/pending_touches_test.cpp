/*
 * Exercises the in-memory batch of access times. Add merges a hit into its row and answers whether
 * the batch is due, Take empties the batch into a list, and Restore merges a taken list back in.
 * Times are passed in, so no test sleeps.
 */
#include "core/cache/pending_touches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::cache {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

auto Touch(int64_t type, int64_t reference, int64_t at) {
  return ::testing::AllOf(Field(&db::CacheTouchParams::type, type),
                          Field(&db::CacheTouchParams::reference, reference),
                          Field(&db::CacheTouchParams::accessed_at, at));
}

TEST(PendingTouches, KeepsTheNewestTimeOfEachRowUntilTaken) {
  PendingTouches touches;
  EXPECT_FALSE(touches.Add(30, 2, 100));
  EXPECT_FALSE(touches.Add(20, 7, 150));
  EXPECT_FALSE(touches.Add(30, 2, 200));
  EXPECT_FALSE(touches.Add(30, 3, 210));
  touches.Forget(30, 3);
  EXPECT_THAT(touches.Take(), ElementsAre(Touch(20, 7, 150), Touch(30, 2, 200)));
  EXPECT_THAT(touches.Take(), IsEmpty());
}

TEST(PendingTouches, AreDueWhenManyOrTheOldestHasWaitedLongEnough) {
  PendingTouches many;
  // The loop leaves kMaxPendingTouches - 1 rows pending, one short of the limit; the row added
  // next reaches it.
  for (size_t i = 1; i < kMaxPendingTouches; ++i) EXPECT_FALSE(many.Add(20, int64_t(i), 0));
  EXPECT_TRUE(many.Add(20, 0, 0));
  EXPECT_TRUE(many.Add(20, 0, 1)) << "a hit on a row already pending";

  PendingTouches old;
  EXPECT_FALSE(old.Add(20, 1, 1000));
  // The wait counts from the oldest pending time, 1000, so this is one short of kMaxTouchDelay and
  // the next call reaches it.
  EXPECT_FALSE(old.Add(20, 2, 999 + kMaxTouchDelay));
  EXPECT_TRUE(old.Add(20, 2, 1000 + kMaxTouchDelay));
  old.Take();
  EXPECT_FALSE(old.Add(20, 1, 2000 + kMaxTouchDelay)) << "the wait starts again";
}

TEST(PendingTouches, TimesPutBackGiveWayToNewerHitsAndStayDue) {
  PendingTouches touches;
  touches.Add(20, 1, 100);
  touches.Add(20, 2, 100);
  const auto taken = touches.Take();
  // Row 1 is hit again between Take and Restore: its 300 must survive the 100 put back.
  touches.Add(20, 1, 300);
  touches.Restore(taken);
  EXPECT_TRUE(touches.Add(20, 3, 400));
  EXPECT_THAT(touches.Take(), ElementsAre(Touch(20, 1, 300), Touch(20, 2, 100), Touch(20, 3, 400)));
  EXPECT_FALSE(touches.Add(20, 3, 500)) << "written at last";
}

}  // namespace
}  // namespace brendolax::cache
