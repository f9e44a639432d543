/*
 * Checks the order, the limits and the closing of the two-lane queue. Cases that expect Pop to
 * block run it on a second thread through PendingPop, look briefly for a result, then make the
 * call that should release it. Drain closes a queue and empties it on the test's own thread. The
 * last case runs many threads and counts what comes out.
 */
#include "core/cache/deferred_lifo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brendolax::cache {
namespace {

using Queue = LIFOWithDeferredQueue<std::string>;
using ::testing::ElementsAre;
using ::testing::Optional;

// A Pop on another thread. A correct queue never hands the item out before the test
// allows it, so a short look that sees nothing cannot fail wrongly.
class PendingPop {
 public:
  // The async policy forces a thread of its own; a deferred launch would never report ready.
  // Destroying the future waits for that thread, so the queue must release the Pop before this
  // object goes, and must outlive it.
  explicit PendingPop(Queue& q)
      : result_(std::async(std::launch::async, [&q] { return q.Pop(); })) {}
  bool ReturnedYet() {
    return result_.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
  }
  // Blocks until Pop returns. Call it once: the future gives up its result.
  Queue::PopResult Get() { return result_.get(); }

 private:
  std::future<Queue::PopResult> result_;
};

std::vector<std::string> Drain(Queue& q) {
  q.Close();
  std::vector<std::string> out;
  for (auto r = q.Pop(); r.item; r = q.Pop()) {
    out.push_back(*r.item);
    // Without this the popped normal item would count as in progress, and the next Pop would wait
    // forever once just deferred items were left.
    q.Done(r.deferred);
  }
  return out;
}

TEST(DeferredLifoTest, EachLaneHandsOutItsNewestFirstNormalBeforeDeferred) {
  Queue q(10, 1);
  for (const char* item : {"a", "b", "c"}) ASSERT_TRUE(q.Push(item).accepted);
  for (const char* item : {"x", "y"}) ASSERT_TRUE(q.PushDeferred(item).accepted);
  EXPECT_THAT(Drain(q), ElementsAre("c", "b", "a", "y", "x"));
}

TEST(DeferredLifoTest, AFullLaneDropsItsOldestAndAnUnboundedOneNever) {
  struct Case {
    int capacity;
    size_t kept;
  };
  // At capacity 300 the 301st item pushes out the first; 0 and -1 mean no bound. Drain empties
  // both lanes, so it yields 600 items in the first case and 602 in the others.
  for (const Case& c : {Case{300, 300}, Case{0, 301}, Case{-1, 301}}) {
    Queue q(c.capacity, 1);
    for (int i = 0; i < 300; ++i) {
      ASSERT_FALSE(q.Push(std::to_string(i)).dropped);
      ASSERT_FALSE(q.PushDeferred("d" + std::to_string(i)).dropped);
    }
    const auto normal = q.Push("300");
    const auto deferred = q.PushDeferred("d300");
    EXPECT_TRUE(normal.accepted);
    if (c.capacity > 0) {
      EXPECT_THAT(normal.dropped, Optional(std::string("0")));
      EXPECT_THAT(deferred.dropped, Optional(std::string("d0")));
    } else {
      EXPECT_FALSE(normal.dropped);
      EXPECT_FALSE(deferred.dropped);
    }
    EXPECT_EQ(Drain(q).size(), 2 * c.kept) << "capacity " << c.capacity;
  }
}

TEST(DeferredLifoTest, DeferredWorkWaitsForEveryNormalItemToBeDone) {
  // The high deferred limit leaves the normal items as the one thing that can hold "background"
  // back.
  Queue q(10, 9);
  // Were the count to fall to -1, two Pops would bring it to 1 and a single Done to 0, releasing
  // the deferred item too early.
  q.Done(false);  // on an idle lane: must not let a deferred item past a running one
  q.PushDeferred("background");
  q.Push("first");
  q.Push("second");
  auto first = q.Pop();
  EXPECT_EQ(first.item, "second");
  EXPECT_FALSE(first.deferred);
  auto next = q.Pop();
  EXPECT_EQ(next.item, "first");

  PendingPop waiting(q);
  EXPECT_FALSE(waiting.ReturnedYet()) << "two normal items in progress";
  q.Done(false);
  EXPECT_FALSE(waiting.ReturnedYet()) << "one normal item in progress";
  q.Done(false);
  auto deferred = waiting.Get();
  EXPECT_EQ(deferred.item, "background");
  EXPECT_TRUE(deferred.deferred);
}

TEST(DeferredLifoTest, AtMostTheLimitOfDeferredItemsRunWhileNormalOnesStillPass) {
  struct Case {
    int limit_given;
    int limit;
  };
  for (const Case& c : {Case{9, 9}, Case{0, 1}, Case{-3, 1}}) {
    Queue q(100, c.limit_given);
    // One item more than the limit: popping the newest ones leaves "d0", the oldest, queued.
    for (int i = 0; i <= c.limit; ++i) q.PushDeferred("d" + std::to_string(i));
    for (int i = 0; i < c.limit; ++i) ASSERT_TRUE(q.Pop().deferred);

    PendingPop waiting(q);
    EXPECT_FALSE(waiting.ReturnedYet()) << "limit " << c.limit;
    q.Push("normal");
    auto normal = waiting.Get();
    EXPECT_EQ(normal.item, "normal") << "a normal item passes the deferred limit";
    q.Done(false);

    // The normal item is done, so what blocks this Pop is the number of deferred items in
    // progress.
    PendingPop last(q);
    EXPECT_FALSE(last.ReturnedYet());
    q.Done(true);
    auto freed = last.Get();
    EXPECT_EQ(freed.item, "d0");
    EXPECT_TRUE(freed.deferred);
  }
}

TEST(DeferredLifoTest, ClosingRefusesItemsHandsOutTheRestAndWakesIdleConsumers) {
  Queue q(10, 1);
  // Whether this thread reaches Pop before or after Close, it gets no item.
  PendingPop idle(q);
  q.Close();
  EXPECT_FALSE(idle.Get().item);

  Queue open(10, 1);
  open.Push("kept");
  open.PushDeferred("kept too");
  open.Close();
  const auto refused = open.Push("late");
  EXPECT_FALSE(refused.accepted);
  EXPECT_FALSE(refused.dropped);
  EXPECT_FALSE(open.PushDeferred("late").accepted);
  EXPECT_THAT(Drain(open), ElementsAre("kept", "kept too"));
}

TEST(DeferredLifoTest, ManyProducersAndConsumersSeeEveryKeptItemOnce) {
  constexpr int kProducers = 4, kConsumers = 6, kItems = 2000;
  // Unbounded, so that nothing is dropped and the total is exact. With five deferred items at most
  // in progress, one of the six consumers stays free for normal work.
  Queue q(0, kConsumers - 1);
  std::mutex mu;
  std::multiset<std::string> seen;
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      for (auto r = q.Pop(); r.item; r = q.Pop()) {
        {
          std::lock_guard lock(mu);
          seen.insert(*r.item);
        }
        q.Done(r.deferred);
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kItems; ++i) {
        const std::string item = std::to_string(p) + ":" + std::to_string(i);
        if (i % 3 == 0) {
          q.PushDeferred(item);
        } else {
          q.Push(item);
        }
      }
    });
  }
  // Producers end before Close, since a closed queue refuses items; consumers end only after it,
  // when both lanes are empty.
  for (std::thread& t : producers) t.join();
  q.Close();
  for (std::thread& t : consumers) t.join();
  EXPECT_EQ(seen.size(), size_t{kProducers * kItems});
  // The set merges duplicates, so equal sizes mean that no item was handed out twice.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
}

}  // namespace
}  // namespace brendolax::cache
