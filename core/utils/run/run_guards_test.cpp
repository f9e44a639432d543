/*
 * Checks how the run helpers treat overlapping, cancelled, failing and retried calls. Latches fix
 * the order between the test thread and a background run. A fake clock moves timers by exact
 * amounts and records the pauses of Retry; the test of the debouncer's destructor uses the system
 * clock instead. Two tests replace the default logger to read what a recovered failure logs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "core/base/fake_clock.h"
#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/utils/run/debouncer.h"
#include "core/utils/run/recover.h"
#include "core/utils/run/reentrant_guard.h"
#include "core/utils/run/retry.h"
#include "core/utils/run/sync_value.h"

namespace brendolax::utils {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(ReentrantGuardTest, SecondStartWhileRunningIsDropped) {
  std::atomic<int> runs = 0;
  std::latch release(1);
  ReentrantGuard guard([&](const base::Context&) {
    ++runs;
    release.wait();
  });
  guard.Start(base::Context::Background());
  // The latch still holds the first run inside its function, so this call surely finds the guard
  // busy; a run free to return might have ended already.
  guard.Start(base::Context::Background());
  EXPECT_TRUE(guard.IsRunning());
  release.count_down();
  guard.Wait();
  EXPECT_FALSE(guard.IsRunning());
  EXPECT_EQ(runs, 1);

  // The dropped start was not remembered, so this one brings the count to 2, not 3.
  guard.Start(base::Context::Background());
  guard.Wait();
  EXPECT_EQ(runs, 2);
}

TEST(ReentrantGuardTest, CancelEndsTheRunThatWatchesItsContext) {
  ReentrantGuard guard([](const base::Context& ctx) { ctx.Wait(); });
  guard.Cancel();  // idle: nothing happens
  guard.Start(base::Context::Background());
  // Start has stored the cancel function before it returns, so this reaches the run even if its
  // thread has not entered the function yet.
  guard.Cancel();
  guard.Wait();
  EXPECT_FALSE(guard.IsRunning());
}

TEST(ReentrantGuardTest, CancellingTheParentCancelsTheRun) {
  auto [parent, cancel] = base::WithCancel(base::Context::Background());
  ReentrantGuard guard([](const base::Context& ctx) { ctx.Wait(); });
  guard.Start(parent);
  cancel();
  guard.Wait();
  EXPECT_FALSE(guard.IsRunning());
}

TEST(ReentrantGuardTest, StopInsideTheRunLeavesTheGuardIdle) {
  base::LogCapture log;
  base::SetDefaultLogger(log.logger());
  ReentrantGuard guard([](const base::Context&) { base::StopProgram("boom"); });
  // The stop is caught on the run's own thread, so the code after it still clears running_ and
  // wakes Wait. An exception leaving a std::thread would end the process.
  guard.Start(base::Context::Background());
  guard.Wait();
  EXPECT_FALSE(guard.IsRunning());
  EXPECT_THAT(log.Text(), HasSubstr("recovering from panic"));
}

// A run that a Close or a Hold came too late to cancel must not start: whatever the
// caller does next (destroy what the function uses, clear what it writes to) happens with
// no run of the guard under way.
TEST(ReentrantGuardTest, HoldAndCloseEndTheRunAndRefuseStarts) {
  std::atomic<int> runs = 0;
  ReentrantGuard guard([&](const base::Context& ctx) {
    ++runs;
    ctx.Wait();
  });
  guard.Start(base::Context::Background());
  guard.Hold();
  EXPECT_FALSE(guard.IsRunning());
  guard.Hold();  // holds nest
  // The count of holds went 1, 2 and is now 1 again, so the next Start is still refused; the
  // second Release brings it to 0.
  guard.Release();
  guard.Start(base::Context::Background());
  EXPECT_FALSE(guard.IsRunning());
  guard.Release();
  guard.Start(base::Context::Background());
  EXPECT_TRUE(guard.IsRunning());

  guard.Close();
  guard.Wait();
  guard.Start(base::Context::Background());
  EXPECT_FALSE(guard.IsRunning());
  // One run before the holds and one after the last Release; the starts refused by the hold and by
  // Close add nothing.
  EXPECT_EQ(runs, 2);
}

TEST(ReentrantGuardTest, ARunThatWaitsForItsOwnGuardGoesOn) {
  std::atomic<bool> waited = false;
  ReentrantGuard* self = nullptr;
  ReentrantGuard guard([&](const base::Context&) {
    // Start assigns thread_ while it holds the guard's lock. Wait takes the same lock, so it sees
    // this thread's id there and returns.
    self->Wait();
    waited = true;
  });
  // Set before Start, since the run dereferences it.
  self = &guard;
  guard.Start(base::Context::Background());
  guard.Wait();
  EXPECT_TRUE(waited);
}

TEST(DebouncerTest, OnlyTheLastOfABurstRunsAfterTheQuietTime) {
  base::FakeClock clock;
  std::mutex mu;
  std::vector<int> ran;
  {
    Debouncer debouncer(base::milliseconds(300), clock);
    for (int i = 1; i <= 3; ++i) {
      debouncer.Debounce([&, i](const base::Context&) {
        std::lock_guard lock(mu);
        ran.push_back(i);
      });
      clock.Advance(base::milliseconds(100));
    }
    // The calls came at 0, 100 and 200 ms, each replacing the one before, so only the third is
    // left, due at 500 ms. The loop ended at 300 ms; this step reaches 499 and the next one 500.
    clock.Advance(base::milliseconds(199));
    {
      std::lock_guard lock(mu);
      EXPECT_TRUE(ran.empty());
    }
    clock.Advance(base::milliseconds(1));
  }  // waits for the run
  // Read without the mutex: the destructor has joined the run that wrote it.
  EXPECT_THAT(ran, ElementsAre(3));
}

TEST(DebouncerTest, NewCallCancelsARunAlreadyStarted) {
  base::FakeClock clock;
  Debouncer debouncer(base::milliseconds(300), clock);
  std::latch started(1);
  std::optional<base::Context> first;
  debouncer.Debounce([&](const base::Context& ctx) {
    first = ctx;
    started.count_down();
    ctx.Wait();
  });
  clock.Advance(base::milliseconds(300));
  // Besides showing that the run is under way, this makes the write to `first` visible before the
  // test thread reads it.
  started.wait();
  EXPECT_FALSE(first->Done());
  // The timer has already fired and can't be stopped, so Debounce calls the first run's cancel
  // function before it schedules the new call. The context is therefore done as soon as Debounce
  // returns.
  debouncer.Debounce([](const base::Context&) {});
  EXPECT_TRUE(first->Done());
}

TEST(DebouncerTest, CancelDropsThePendingCall) {
  base::FakeClock clock;
  std::atomic<bool> ran = false;
  {
    Debouncer debouncer(base::milliseconds(300), clock);
    debouncer.Debounce([&](const base::Context&) { ran = true; });
    debouncer.Cancel();
    // Well past the 300 ms delay, so a call that was still pending would have fired.
    clock.Advance(base::seconds(1));
  }
  EXPECT_FALSE(ran);
}

TEST(DebouncerTest, DestroyingTheDebouncerCancelsAndWaitsForItsRun) {
  std::latch started(1);
  std::atomic<bool> returned = false;
  {
    Debouncer debouncer(base::milliseconds(1));
    debouncer.Debounce([&](const base::Context& ctx) {
      started.count_down();
      ctx.Wait();
      // Still busy after the cancellation: the owner must wait for this, not only cancel.
      std::this_thread::sleep_for(base::milliseconds(20));
      returned = true;
    });
    // Without this wait the destructor could drop the call before its timer fires, and `returned`
    // would stay false.
    started.wait();
  }
  EXPECT_TRUE(returned);
}

// Closing leaves the debouncer in place for its owner, which may still be called.
TEST(DebouncerTest, AClosedDebouncerDropsThePendingCallAndEveryLaterOne) {
  base::FakeClock clock;
  std::atomic<int> ran = 0;
  Debouncer debouncer(base::milliseconds(300), clock);
  debouncer.Debounce([&](const base::Context&) { ++ran; });
  debouncer.Close();
  debouncer.Debounce([&](const base::Context&) { ++ran; });
  clock.Advance(base::seconds(1));
  debouncer.Close();  // waits for any run: there is none
  EXPECT_EQ(ran, 0);
}

TEST(RetryTest, PausesGrowFromTheThirdFailedTry) {
  struct Case {
    int tries;
    int succeed_on;  // 0 never
    int want_calls;
    std::vector<base::Duration> want_sleeps;
  };
  // Tries count from 0, so five failures pause after tries 2, 3 and 4, for 200, 300 and 400 ms.
  // Three failures still record 200 ms, because the last one pauses too. A success on the second
  // call comes before any pause.
  const Case cases[] = {
      {3, 0, 3, {base::milliseconds(200)}},
      {5, 0, 5, {base::milliseconds(200), base::milliseconds(300), base::milliseconds(400)}},
      {5, 2, 2, {}},
      {0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    base::FakeClock clock;
    int calls = 0;
    base::Result<> r = Retry(
        [&]() -> base::Result<> {
          ++calls;
          if (calls == c.succeed_on) return {};
          return base::Errorf("try %d failed", calls);
        },
        c.tries, clock);
    EXPECT_EQ(calls, c.want_calls) << c.tries;
    EXPECT_EQ(clock.Sleeps(), c.want_sleeps) << c.tries;
    // The last error comes back, so its number equals `tries`. With 0 tries the operation is never
    // called and the untouched result counts as success.
    if (c.succeed_on == 0 && c.tries > 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), base::Sprintf("try %d failed", c.tries));
    } else {
      EXPECT_TRUE(r);
    }
  }
}

TEST(RetryTest, AFinalErrorEndsTheTriesWithoutAPause) {
  base::FakeClock clock;
  int calls = 0;
  base::Result<> r =
      RetryUnlessFinal([&]() -> base::Result<> { return base::Errorf("try %d failed", ++calls); },
                       5, [&](const base::Error&) { return calls == 4; }, clock);
  // The fourth call is try 3. Tries 0 and 1 go on at once, try 2 pauses 200 ms, and the final
  // error returns before the 300 ms pause.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(r.error().Message(), "try 4 failed");
  EXPECT_EQ(clock.Sleeps(), std::vector<base::Duration>{base::milliseconds(200)});
}

TEST(RecoverFunctionTest, StoppedOperationReportsAnErrorNotSuccess) {
  base::LogCapture log;
  base::SetDefaultLogger(log.logger());
  base::Result<int> r =
      RecoverFunction([]() -> base::Result<int> { base::StopProgram("invalid backup mode"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "operation stopped: invalid backup mode");
  EXPECT_TRUE(r.error().Is(ErrStopped()));
  // The stack goes to standard error, not through the logger, so one line is captured.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], HasSubstr("level=ERROR"));
  EXPECT_THAT(log.Lines()[0], HasSubstr("err=\"invalid backup mode\""));

  // An int can't carry an error, so the caught failure becomes a default int, which a caller can't
  // tell from a real 0.
  EXPECT_EQ(RecoverFunction([]() -> int { throw std::runtime_error("x"); }), 0);
  RecoverFunction([] {});
}

TEST(SyncValueTest, ReadsWhatWasSet) {
  SyncValue<std::string> v("idle");
  EXPECT_EQ(v.Value(), "idle");
  v.SetValue("syncing");
  EXPECT_EQ(v.Value(), "syncing");
}

}  // namespace
}  // namespace brendolax::utils
