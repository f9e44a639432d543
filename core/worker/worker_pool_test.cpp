/*
 * Checks the pool's limits, wake-ups, order, cancellation, shutdown and failure reporting with
 * real threads. Gauge supplies tasks that record how many overlap; a gated one stays inside its
 * task until Open, which turns "can n run at once" into a definite answer. The tests read their
 * final counts after Wait has joined the workers. Timed waits turn a lost wake-up or a missing
 * slot into a failure, and short sleeps only give a wrong overlap time to show.
 */
#include "core/worker/worker_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/worker/task_failure.h"

namespace brendolax::worker {
namespace {

using base::Context;
using namespace std::chrono_literals;

// Counts the tasks running at once, overall and videos alone, and can hold them at a
// gate until the test opens it.
class Gauge {
 public:
  explicit Gauge(bool gated) : open_(!gated) {}

  // The tasks keep the gauge's address, so the pool must be finished with them before the gauge
  // goes.
  Task Photo() { return Make(false); }
  Task Video() { return Make(true); }

  // False when n tasks never ran at once (the bound is only there to fail, not hang).
  bool WaitForRunning(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return running_ >= n; });
  }
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

  // These read without the lock, so call them only after the pool's Wait, when no task can still
  // be writing.
  int max_running() const { return max_running_; }
  int max_videos() const { return max_videos_; }
  int done() const { return done_; }

 private:
  Task Make(bool video) {
    return [this, video](const Context&) {
      {
        std::unique_lock lock(mu_);
        ++running_;
        // The bool adds 1 for a video and 0 for a photo.
        videos_ += video;
        max_running_ = std::max(max_running_, running_);
        max_videos_ = std::max(max_videos_, videos_);
        // One condition serves both the test in WaitForRunning and the tasks at the gate, so
        // everyone is woken; notify_one could pick a gated task and leave the test asleep.
        cv_.notify_all();
        // Waiting releases mu_, which lets further tasks enter and be counted while this one is
        // held.
        cv_.wait(lock, [&] { return open_; });
      }
      // Gives a task that broke its limit the chance to overlap with this one.
      std::this_thread::sleep_for(2ms);
      // The lock was given up for the sleep above and is taken again here, so tasks overlap in the
      // sleep and are still counted as running.
      std::lock_guard lock(mu_);
      --running_;
      videos_ -= video;
      ++done_;
    };
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool open_;
  int running_ = 0;
  int videos_ = 0;
  int max_running_ = 0;
  int max_videos_ = 0;
  int done_ = 0;
};

TEST(WorkerPool, GlobalSlotsBoundPhotoTasksWhateverTheWorkerCount) {
  auto pool = NewWorkerPoolWithLimits(Context::Background(), 10, 2, 5);
  pool->Start();
  Gauge gauge(/*gated=*/true);
  // Of the 20 tasks, 5 get a slot and stop at the gate, 5 more occupy the other workers while
  // waiting for one, and 10 stay queued.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool->SubmitPhoto(gauge.Photo()));
  // The result is kept and checked only after the gate is open, so that a failure cannot leave
  // tasks held there.
  const bool five_at_once = gauge.WaitForRunning(5);
  std::this_thread::sleep_for(20ms);  // room for a sixth task to slip in if it could
  gauge.Open();
  EXPECT_TRUE(five_at_once);
  pool->Wait();
  EXPECT_EQ(gauge.max_running(), 5);
  EXPECT_EQ(gauge.done(), 20);
}

TEST(WorkerPool, VideoSlotsBoundVideosWithinTheGlobalSlots) {
  auto pool = NewWorkerPoolWithLimits(Context::Background(), 10, 2, 5);
  EXPECT_EQ(pool->max_video_workers(), 2);
  pool->Start();
  Gauge gauge(/*gated=*/false);
  for (int round = 0; round < 3; ++round) {
    // Three rounds of 4 videos and 4 photos make the 24 tasks counted at the end.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(pool->SubmitVideo(gauge.Video()));
      ASSERT_TRUE(pool->SubmitPhoto(gauge.Photo()));
    }
  }
  pool->Wait();
  // Upper bounds only: without a gate, how many tasks really overlap depends on scheduling.
  EXPECT_LE(gauge.max_videos(), 2);
  EXPECT_LE(gauge.max_running(), 5);
  EXPECT_EQ(gauge.done(), 24);
}

TEST(WorkerPool, WithoutLimitsEveryKindOfTaskRunsLikeAPlainOne) {
  auto pool = NewWorkerPool(Context::Background(), 8);
  pool->Start();
  Gauge gauge(/*gated=*/true);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool->SubmitVideo(gauge.Video()));
    ASSERT_TRUE(pool->SubmitPhoto(gauge.Photo()));
  }
  // Eight tasks for eight workers: the count reaches 8 only if no task waits for a slot, and the 4
  // videos among them then overlap too.
  const bool all_at_once = gauge.WaitForRunning(8);  // videos included
  gauge.Open();
  EXPECT_TRUE(all_at_once);
  pool->Wait();
  EXPECT_EQ(gauge.max_videos(), 4);
  EXPECT_EQ(gauge.done(), 8);
}

TEST(WorkerPool, ATaskSubmittedToSleepingWorkersIsTakenAtOnce) {
  // Each round lets every worker fall asleep, so a lost wake-up leaves the task queued.
  auto pool = NewWorkerPool(Context::Background(), 8);
  pool->Start();
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  for (int round = 1; round <= 500; ++round) {
    ASSERT_TRUE(pool->Submit([&](const Context&) {
      std::lock_guard lock(mu);
      ++done;
      cv.notify_all();
    }));
    std::unique_lock lock(mu);
    // The predicate is checked before sleeping, so a task that finished before the lock was taken
    // is not missed. The lock goes at the end of the round, before the next task needs it.
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return done == round; })) << "round " << round;
  }
  pool->Wait();
}

TEST(WorkerPool, OneWorkerRunsTasksInTheOrderSubmitted) {
  auto pool = NewWorkerPool(Context::Background(), 1);
  std::vector<int> order;
  // Submitting before Start queues all ten before any is taken; they fit well within the capacity,
  // so Submit does not block. With a single worker, and a read only after Wait, the vector needs
  // no lock.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(pool->Submit([&order, i](const Context&) { order.push_back(i); }));
  }
  pool->Start();
  pool->Wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(WorkerPool, CancellingEndsWorkersAndQueuedTasksNeverRun) {
  base::CancellableContext c = base::WithCancel(Context::Background());
  auto pool = NewWorkerPool(c.ctx, 4);
  pool->Start();
  std::atomic<int> started = 0;
  std::atomic<int> saw_cancel = 0;
  std::atomic<int> queued_ran = 0;
  // One task for each worker, held until the context ends, so the 100 that follow find no free
  // worker.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool->Submit([&](const Context& ctx) {
      ++started;
      ctx.Wait();
      saw_cancel += ctx.Err()->Is(base::ErrCanceled());
    }));
  }
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool->Submit([&](const Context&) { ++queued_ran; }));
  while (started < 4) std::this_thread::yield();
  // Cancelling waits until all four have started; a worker that had only popped its task would
  // drop it, and saw_cancel would stay below 4.
  c.cancel();
  pool->Wait();
  EXPECT_EQ(saw_cancel, 4);
  EXPECT_EQ(queued_ran, 0);

  // Wait has closed the queue as well, yet the refusal names the context's end.
  const base::Result<> late = pool->Submit([](const Context&) {});
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(base::ErrCanceled()));
  EXPECT_EQ(late.error().Message(), "worker pool stopped: context canceled");
}

TEST(WorkerPool, CancellingReleasesASubmitterWaitingForRoom) {
  base::CancellableContext c = base::WithCancel(Context::Background());
  auto pool = NewWorkerPool(c.ctx, 1);  // not started: nothing drains the queue
  for (size_t i = 0; i < WorkerPool::kQueueCapacity; ++i) {
    ASSERT_TRUE(pool->Submit([](const Context&) {}));
  }
  std::optional<base::Result<>> blocked;
  // This is task 1025 for a queue of 1024, so Push sleeps until Cancel wakes it.
  std::thread submitter([&] { blocked = pool->Submit([](const Context&) {}); });
  // Gives the submitter time to fall asleep in Push. Should it be later than that, Submit sees the
  // ended context and gives the same refusal.
  std::this_thread::sleep_for(10ms);
  c.cancel();
  submitter.join();
  ASSERT_FALSE(*blocked);
  EXPECT_TRUE(blocked->error().Is(base::ErrCanceled()));
}

TEST(WorkerPool, SubmitAfterWaitIsRefusedAndWaitMayBeRepeated) {
  auto pool = NewWorkerPool(Context::Background(), 2);
  pool->Start();
  std::atomic<int> ran = 0;
  ASSERT_TRUE(pool->Submit([&](const Context&) { ++ran; }));
  pool->Wait();
  pool->Wait();
  EXPECT_EQ(ran, 1);
  // The photo and video forms go through Submit, so all three must give the same refusal, and
  // their tasks must not raise the count of 1.
  for (auto submit : {&WorkerPool::Submit, &WorkerPool::SubmitPhoto, &WorkerPool::SubmitVideo}) {
    const base::Result<> r = (pool.get()->*submit)([&](const Context&) { ++ran; });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(ErrPoolClosed()));
  }
  pool->Start();  // a waited pool stays ended
  pool->Wait();
  EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, AFailingTaskIsReportedAndTheWorkerGoesOn) {
  std::mutex mu;
  std::vector<std::string> reported;
  // Both hooks are installed, and the one built later is last in the list, so it alone is called.
  TaskFailureHook earlier([](std::exception_ptr) { ADD_FAILURE() << "only the last hook serves"; });
  TaskFailureHook hook([&](std::exception_ptr failure) {
    std::lock_guard lock(mu);
    reported.push_back(base::DescribeFailure(failure).message);
  });
  // One worker and one slot of each kind: a slot kept by a failed task would stop the pool.
  auto pool = NewWorkerPoolWithLimits(Context::Background(), 1, 1, 1);
  pool->Start();
  std::atomic<int> ran = 0;
  for (int i = 0; i < 3; ++i) {
    // Each round reports two failures and then runs one good task: three rounds give six messages,
    // in order because there is one worker, and ran reaches 3.
    ASSERT_TRUE(pool->SubmitVideo([](const Context&) { base::StopProgram("bad medium"); }));
    ASSERT_TRUE(pool->SubmitPhoto([](const Context&) { throw std::runtime_error("disk gone"); }));
    ASSERT_TRUE(pool->SubmitVideo([&](const Context&) { ++ran; }));
  }
  pool->Wait();
  EXPECT_EQ(ran, 3);
  EXPECT_THAT(reported, ::testing::ElementsAre("bad medium", "disk gone", "bad medium", "disk gone",
                                               "bad medium", "disk gone"));
}

TEST(WorkerPool, WithoutAHookAFailingTaskIsLogged) {
  base::LogCapture log;
  // With no hook installed, the failure goes to the default logger, so the capture has to be in
  // place before a task fails.
  base::SetDefaultLogger(log.logger());
  auto pool = NewWorkerPool(Context::Background(), 1);
  pool->Start();
  std::atomic<bool> next_ran = false;
  ASSERT_TRUE(pool->Submit([](const Context&) { base::StopProgram("invalid backup mode"); }));
  // The only worker has to survive the first task for this one to run.
  ASSERT_TRUE(pool->Submit([&](const Context&) { next_ran = true; }));
  pool->Wait();
  EXPECT_TRUE(next_ran);
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("recovering from panic"));
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("invalid backup mode"));
}

}  // namespace
}  // namespace brendolax::worker
