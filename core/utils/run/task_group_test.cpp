/*
 * Checks that a group's tasks all end before Close or the destructor returns, that Wait cancels
 * nothing, and that one failing task leaves the others alone.
 */
#include "core/utils/run/task_group.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/base/stop.h"

namespace brendolax::utils {
namespace {

TEST(TaskGroupTest, CloseCancelsAndJoinsEveryTask) {
  std::atomic<int> ended = 0;
  {
    TaskGroup group;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(group.Go([&](const base::Context& ctx) {
        ctx.Wait();
        EXPECT_TRUE(ctx.Err()->Is(base::ErrCanceled()));
        ++ended;
      }));
    }
    group.Close();
    // Exact without a Wait, since Close has joined all three threads.
    EXPECT_EQ(ended, 3);
    EXPECT_FALSE(group.Go([&](const base::Context&) { ++ended; }));
  }
  EXPECT_EQ(ended, 3);

  // The destructor closes the group.
  std::atomic<int> quick = 0;
  {
    TaskGroup group;
    // These tasks ignore their context, so cancelling loses none: the destructor joins all 20,
    // including those whose function has not begun.
    for (int i = 0; i < 20; ++i) group.Go([&](const base::Context&) { ++quick; });
  }
  EXPECT_EQ(quick, 20);
}

TEST(TaskGroupTest, WaitReturnsOnceEveryTaskHasEndedWithoutCancelling) {
  TaskGroup group;
  std::atomic<int> ran = 0;
  std::atomic<bool> cancelled = false;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(group.Go([&](const base::Context& ctx) {
      ++ran;
      if (ctx.Err()) cancelled = true;
    }));
  }
  group.Wait();
  EXPECT_EQ(ran, 5);
  EXPECT_FALSE(cancelled);
  // Waiting leaves the group open for new tasks.
  EXPECT_TRUE(group.Go([](const base::Context&) {}));
}

TEST(TaskGroupTest, AStoppedTaskEndsAloneAndFinishedTasksAreReaped) {
  TaskGroup group;
  std::atomic<int> ran = 0;
  // Caught on the task's own thread, so the process and the 50 tasks after it go on.
  ASSERT_TRUE(group.Go([](const base::Context&) { base::StopProgram("broken promise"); }));
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(group.Go([&](const base::Context&) { ++ran; }));
  }
  group.Close();
  EXPECT_EQ(ran, 50);
}

}  // namespace
}  // namespace brendolax::utils
