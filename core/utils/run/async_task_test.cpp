/*
 * Checks tasks on their own and under AsyncTaskWrapper. The first tests call StartTask on the
 * test's thread and look at the value it leaves. The others go through Run, which starts the task
 * on a second thread, and check which error comes back and that the task has ended by then.
 * BlockingWork serves the cancellation tests: it ends only when its context does.
 */
#include "core/utils/run/async_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::utils {
namespace {

using base::Context;

// One shared object, so the work returns the same error that the tests look for.
const base::Error& ErrWork() {
  static const base::Error e("work failed");
  return e;
}

// Work that reports its start, then waits for its context and records that it returned.
struct BlockingWork {
  // The latch allows a single count_down, so each BlockingWork serves one run.
  std::latch started{1};
  std::atomic<bool> returned = false;

  DefaultAsyncTask::Work Fn() {
    return [this](const Context& ctx) -> base::Result<std::string> {
      started.count_down();
      ctx.Wait();
      // Set only after the wait, so a caller that finds it true knows the work got past its
      // context's end.
      returned = true;
      return *ctx.Err();
    };
  }
};

TEST(DefaultAsyncTask, KeepsTheLastRunsValueAndEmptiesItOnFailure) {
  int runs = 0;
  auto task = NewDefaultAsyncTask([&](const Context&) -> base::Result<std::string> {
    // The first run gives "text", the second fails; the failure must empty the kept value, not
    // leave "text" behind.
    if (++runs == 1) return std::string("text");
    return ErrWork();
  });
  EXPECT_EQ(task->Result(), "");
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(task->Result(), "text");
  const base::Result<> second = task->StartTask();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(ErrWork()));
  EXPECT_EQ(task->Result(), "");
}

TEST(DefaultAsyncTask, CancelledTaskStaysCancelledForLaterStarts) {
  auto task = NewDefaultAsyncDataTask([](const Context& ctx) -> base::Result<std::vector<uint8_t>> {
    if (ctx.Done()) return *ctx.Err();
    return std::vector<uint8_t>{1, 2, 3};
  });
  EXPECT_TRUE(task->Result().empty());
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(task->Result(), (std::vector<uint8_t>{1, 2, 3}));
  task->CancelTask();
  // A second cancel must do no harm.
  task->CancelTask();
  // The work is called again, but with the context that was cancelled before, so it takes its
  // error branch.
  const base::Result<> r = task->StartTask();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
}

TEST(AsyncTaskWrapper, ReturnsTheTasksOwnOutcome) {
  auto ok = NewDefaultAsyncTask([](const Context&) -> base::Result<std::string> { return "done"; });
  ASSERT_TRUE(NewAsyncTaskWrapper(Context::Background(), *ok).Run());
  EXPECT_EQ(ok->Result(), "done");

  auto failing = NewDefaultAsyncTask([](const Context&) -> base::Result<std::string> {
    // The wrapped error must still be found by Is, with the prefix in its message unchanged by
    // Run.
    return base::Errorf("ocr: %w", ErrWork());
  });
  const base::Result<> r = NewAsyncTaskWrapper(Context::Background(), *failing).Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrWork()));
  EXPECT_EQ(r.error().Message(), "ocr: work failed");
}

// The task's work sees only the task's own context, so it ends here because Run passes the
// caller's end on through CancelTask. The error must be the caller's: for the deadline case the
// work itself returns the cancel error, yet Run has to report the exceeded deadline.
TEST(AsyncTaskWrapper, EndOfCallersContextCancelsTheTaskAndWaitsForIt) {
  struct Case {
    const char* name;
    bool deadline;
    const base::Error& want;
  };
  for (const Case& c : {Case{"cancel", false, base::ErrCanceled()},
                        Case{"deadline", true, base::ErrDeadlineExceeded()}}) {
    SCOPED_TRACE(c.name);
    BlockingWork work;
    auto task = NewDefaultAsyncTask(work.Fn());
    base::CancellableContext caller =
        c.deadline ? base::WithTimeout(Context::Background(), std::chrono::milliseconds(10))
                   : base::WithCancel(Context::Background());
    std::thread canceller;
    if (!c.deadline) {
      canceller = std::thread([&] {
        // Waiting for the start makes sure that the cancel meets running work.
        work.started.wait();
        caller.cancel();
      });
    }
    const base::Result<> r = NewAsyncTaskWrapper(caller.ctx, *task).Run();
    // Joined before the assertion, which may leave the function: destroying a joinable thread
    // terminates the program, and this one refers to locals of the loop.
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(c.want));
    EXPECT_TRUE(work.returned) << "Run returned before the task did";
  }
}

// Run starts the thread before it looks at the caller's context, so the work is entered even here;
// it then blocks until Run cancels the task.
TEST(AsyncTaskWrapper, AlreadyEndedContextStillStartsTheTaskAndWaits) {
  BlockingWork work;
  auto task = NewDefaultAsyncTask(work.Fn());
  base::CancellableContext caller = base::WithCancel(Context::Background());
  caller.cancel();
  const base::Result<> r = NewAsyncTaskWrapper(caller.ctx, *task).Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  EXPECT_TRUE(work.returned);
}

TEST(AsyncTaskWrapper, StopInsideTheTaskBecomesAnErrorAndKeepsTheResult) {
  int runs = 0;
  auto task = NewDefaultAsyncTask([&](const Context&) -> base::Result<std::string> {
    // The throw leaves StartTask before it touches the stored value, so "first" from run 1
    // remains, whereas an error returned by the work would have emptied it.
    if (++runs == 2) base::StopProgram("model file missing");
    return "first";
  });
  ASSERT_TRUE(NewAsyncTaskWrapper(Context::Background(), *task).Run());
  const base::Result<> r = NewAsyncTaskWrapper(Context::Background(), *task).Run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "operation stopped: model file missing");
  EXPECT_EQ(task->Result(), "first");
}

}  // namespace
}  // namespace brendolax::utils
