/*
 * Pins down how contexts end: by cancel, by deadline or through a parent, and what the callbacks
 * and waiters then see. Tests build their contexts on Background, so cancelling one must leave
 * that shared root active.
 */
#include "core/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brendolax::base {
namespace {

TEST(ContextTest, CancelEndsTheContextAndItsChildren) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_FALSE(child.Done());
  EXPECT_FALSE(child.Err().has_value());
  int called = 0;
  // The handle must stay in scope: dropping it would unregister the callback and leave `called` at
  // 0.
  auto reg = child.OnDone([&] { ++called; });
  cancel();
  EXPECT_TRUE(parent.Done());
  ASSERT_TRUE(child.Err().has_value());
  EXPECT_TRUE(child.Err()->Is(ErrCanceled()));
  EXPECT_EQ(child.Err()->Message(), "context canceled");
  EXPECT_EQ(called, 1);
  cancel_child();  // a second end changes nothing
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, DeadlinePassesWithItsOwnError) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), milliseconds(20));
  EXPECT_TRUE(ctx.Deadline().has_value());
  EXPECT_TRUE(ctx.WaitFor(seconds(5)));
  EXPECT_EQ(ctx.Err()->Message(), "context deadline exceeded");
  // The first end wins: a cancel after the deadline must not replace the error.
  cancel();
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded()));
}

TEST(ContextTest, ChildOfAnEndedParentIsEndedAtOnce) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_TRUE(child.Done());
  bool called = false;
  auto reg = child.OnDone([&] { called = true; });
  EXPECT_TRUE(called);
}

TEST(ContextTest, DroppedRegistrationIsNotCalled) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  bool called = false;
  {
    // The inner block destroys the handle before the cancel.
    auto reg = ctx.OnDone([&] { called = true; });
  }
  cancel();
  EXPECT_FALSE(called);
}

TEST(ContextTest, WaitEndsWhenAnotherThreadCancels) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Wait must return whether this cancel runs before or after it starts blocking.
  std::thread t([c = cancel] { c(); });
  ctx.Wait();
  t.join();
  EXPECT_TRUE(ctx.Done());
  EXPECT_FALSE(WithCancel(Context::Background()).ctx.WaitFor(milliseconds(1)));
}

}  // namespace
}  // namespace brendolax::base
