/*
 * Checks the batching helpers with in-memory lambdas in place of a service: how a list is cut,
 * which offset each handler call gets, and what ends a run. Items holds 0, 1, 2 and so on, so an
 * item's value equals its index and batch borders can be read directly from the recorded values.
 */
#include "core/api/batched_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace brendolax::api {
namespace {

using ::testing::ElementsAre;

std::vector<int> Items(int n) {
  std::vector<int> items(static_cast<size_t>(n));
  std::iota(items.begin(), items.end(), 0);
  return items;
}

TEST(BatchedRequest, SendsBatchesInOrderAndHandsEachReplyItsOffset) {
  const std::vector<int> items = Items(2500);
  std::vector<std::pair<int, size_t>> sent;   // first item, size
  std::vector<std::pair<int, size_t>> after;  // reply, offset
  ASSERT_TRUE(BatchedRequest<int>(
      base::Context::Background(), items,
      [&](const base::Context&, std::vector<int> batch) -> base::Result<int> {
        sent.emplace_back(batch.front(), batch.size());
        // Replying with the batch's last item ties each reply to its batch, so a reply handed over
        // with the wrong offset would show.
        return batch.back();
      },
      [&](const base::Context&, int reply, size_t offset) -> base::Result<> {
        after.emplace_back(reply, offset);
        return base::Ok();
      },
      1000));
  // 2500 items in batches of 1000 start at 0, 1000 and 2000, and the last one holds the remaining
  // 500.
  EXPECT_THAT(sent,
              ElementsAre(std::pair{0, 1000u}, std::pair{1000, 1000u}, std::pair{2000, 500u}));
  EXPECT_THAT(after,
              ElementsAre(std::pair{999, 0u}, std::pair{1999, 1000u}, std::pair{2499, 2000u}));
}

TEST(BatchedRequest, TheFirstErrorEndsTheRunAndAnEndedContextEndsItQuietly) {
  const std::vector<int> items = Items(5);
  int requests = 0;
  const auto failing_second = [&](const base::Context&, std::vector<int>) -> base::Result<> {
    return ++requests == 2 ? base::Result<>(base::Error("refused")) : base::Ok();
  };
  const auto none = [](const base::Context&, size_t) { return base::Result<>(); };
  const base::Result<> failed =
      BatchedRequestNoResp<int>(base::Context::Background(), items, failing_second, none, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "refused");
  // Five items in twos would make three requests; a count of 2 shows that nothing was sent after
  // the refusal.
  EXPECT_EQ(requests, 2);

  std::vector<size_t> offsets;
  base::CancellableContext ctx = base::WithCancel(base::Context::Background());
  const base::Result<> stopped = BatchedRequestNoResp<int>(
      ctx.ctx, items, [](const base::Context&, std::vector<int>) { return base::Result<>(); },
      [&](const base::Context&, size_t offset) -> base::Result<> {
        offsets.push_back(offset);
        // Cancelling inside the first handler lets that batch finish. The check before offset 2
        // then ends the run with success, so only offset 0 is recorded.
        ctx.cancel();
        return base::Ok();
      },
      2);
  EXPECT_TRUE(stopped);
  EXPECT_THAT(offsets, ElementsAre(0u));

  const base::Result<> handler_failed = BatchedRequestNoResp<int>(
      base::Context::Background(), items,
      [](const base::Context&, std::vector<int>) { return base::Result<>(); },
      [](const base::Context&, size_t) { return base::Result<>(base::Error("after")); }, 2);
  ASSERT_FALSE(handler_failed);
  EXPECT_EQ(handler_failed.error().Message(), "after");

  int called = 0;
  EXPECT_TRUE(BatchedRequestNoResp<int>(
      base::Context::Background(), std::span<const int>(),
      [&](const base::Context&, std::vector<int>) {
        ++called;
        return base::Result<>();
      },
      none, 2));
  // An empty list succeeds without a single request.
  EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace brendolax::api
