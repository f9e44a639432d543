/*
 * Checks that closing a task group cancels and joins its threads, and that a task which stops does
 * not take the others with it.
 */
#include "core/viewmodels/task_group.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/base/stop.h"

namespace brendolax::viewmodels {
namespace {

TEST(TaskGroupTest, CloseCancelsAndJoinsEveryTask) {
  std::atomic<int> ended = 0;
  {
    TaskGroup group;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(group.Go([&](const base::Context& ctx) {
        // Returns only once Close has cancelled the context.
        ctx.Wait();
        EXPECT_TRUE(ctx.Err()->Is(base::ErrCanceled()));
        ++ended;
      }));
    }
    group.Close();
    EXPECT_EQ(ended, 3);
    EXPECT_FALSE(group.Go([&](const base::Context&) { ++ended; }));
  }
  // The destructor closes the group a second time, and the refused task has not run.
  EXPECT_EQ(ended, 3);
}

TEST(TaskGroupTest, AStoppedTaskEndsAloneAndFinishedTasksAreReaped) {
  TaskGroup group;
  std::atomic<int> ran = 0;
  ASSERT_TRUE(group.Go([](const base::Context&) { base::StopProgram("broken promise"); }));
  // Later calls to Go also join threads that have already ended.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(group.Go([&](const base::Context&) { ++ran; }));
  }
  group.Close();
  EXPECT_EQ(ran, 50);
}

}  // namespace
}  // namespace brendolax::viewmodels
