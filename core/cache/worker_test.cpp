/*
 * Runs the worker against a real temporary cache folder, with a scripted supplier and a recording
 * observer. Most tests queue requests, wait for completion or stop the worker, then compare the
 * supplier's calls, the observer's calls and the log. Where order matters, a single thread is used
 * and the supplier holds a request until the test has queued the rest, so nothing depends on
 * sleeping.
 */
#include "core/cache/worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/base/testing/log_capture.h"
#include "core/cache/testing/cache_fixture.h"

namespace brendolax::cache {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::TempCacheDir;

// Keeps the announcements in arrival order. The lock is needed because ItemCached runs on worker
// threads while the test reads.
class RecordingObserver : public Observer {
 public:
  void ItemCached(int64_t id, const std::string& path) override {
    std::lock_guard lock(mu_);
    calls_.emplace_back(id, path);
  }
  std::vector<std::pair<int64_t, std::string>> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<int64_t, std::string>> calls_;
};

// A supplier that answers "bytes of <id>" (or fails for the ids it is told to), records
// every request, and holds back requests of the ids it is told to hold until released
// (or until their context ends).
class TestSupplier {
 public:
  // The returned function captures this object, which must therefore outlive the worker using it.
  Supplier Function() {
    return
        [this](const base::Context& ctx, const Request& r) -> base::Result<std::vector<uint8_t>> {
          std::unique_lock lock(mu_);
          // Recorded before any holding, so AwaitCalls can return while the request is still held
          // inside the supplier.
          calls_.push_back(r);
          saw_cancelled_ = saw_cancelled_ || ctx.Done();
          changed_.notify_all();
          // The wait gives up mu_, so the test can go on calling this object while a request is
          // held.
          if (held_.contains(r.id)) changed_.wait(lock, [this] { return released_; });
          if (held_until_cancelled_.contains(r.id)) {
            // ctx.Wait knows nothing of mu_; keeping it locked would block the test's own calls
            // and other requests.
            lock.unlock();
            ctx.Wait();
            lock.lock();
          }
          if (failing_.contains(r.id)) return base::Error("offline");
          const std::string text = "bytes of " + std::to_string(r.id);
          return std::vector<uint8_t>(text.begin(), text.end());
        };
  }
  void Fail(int64_t id) {
    std::lock_guard lock(mu_);
    failing_.insert(id);
  }
  void Hold(int64_t id) {
    std::lock_guard lock(mu_);
    held_.insert(id);
  }
  void HoldUntilCancelled(int64_t id) {
    std::lock_guard lock(mu_);
    held_until_cancelled_.insert(id);
  }
  // Blocks until `n` requests have reached the supplier.
  void AwaitCalls(size_t n) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return calls_.size() >= n; });
  }
  // Releasing is permanent: released_ is not reset, so a held id requested again later passes
  // straight through.
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<int64_t> Ids() {
    std::lock_guard lock(mu_);
    std::vector<int64_t> ids;
    for (const Request& r : calls_) ids.push_back(r.id);
    return ids;
  }
  bool SawCancelled() {
    std::lock_guard lock(mu_);
    return saw_cancelled_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Request> calls_;
  std::set<int64_t> failing_;
  std::set<int64_t> held_;
  std::set<int64_t> held_until_cancelled_;
  bool released_ = false;
  bool saw_cancelled_ = false;
};

// Holds what a worker needs, while the workers themselves are locals of the tests. They are thus
// destroyed, and their threads joined, before the supplier and the log go away.
class WorkerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Worker> Make(int threads, crash::CrashHandler* crash_handler = nullptr) {
    return NewCacheWorker(threads, dir_.files(), supplier_.Function(), observer_, log_.logger(),
                          crash_handler);
  }
  // How many log lines carry this text.
  int LinesWith(std::string_view text) {
    int n = 0;
    // Adds 1 for a line containing the text and 0 otherwise; several matches in one line count
    // once.
    for (const std::string& line : log_.Lines()) n += line.find(text) != std::string::npos;
    return n;
  }

  TempCacheDir dir_;
  TestSupplier supplier_;
  std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
  base::LogCapture log_;
};

TEST_F(WorkerTest, AHitNeedsNoSupplierAndIsAnnouncedEveryTime) {
  dir_.WriteFile("150sq/000042.webp", "thumb");
  auto worker = Make(2);
  worker->Start();
  worker->Request(42, "150sq");
  worker->WaitForCompletion();
  worker->Request(42, "150sq");
  worker->WaitForCompletion();
  const std::string path = dir_.dir() + "/150sq/000042.webp";
  EXPECT_THAT(observer_->Calls(), ElementsAre(std::pair{42, path}, std::pair{42, path}));
  EXPECT_THAT(supplier_.Ids(), IsEmpty());
  EXPECT_EQ(LinesWith("💾 cache-hit"), 2);
}

// Most runs of the program ask the cache for nothing: a started worker makes its threads
// with the first request, queued before the start or after it.
TEST_F(WorkerTest, ThreadsAreMadeWithTheFirstRequest) {
  const auto made = [this] { return LinesWith("cache worker started"); };
  // Stopped before any request, a worker makes no thread at all.
  auto idle = Make(3);
  idle->Start();
  idle->Stop();
  // Stop closed the queue even though no thread existed, so this request is refused and makes
  // none.
  idle->Request(10, "150sq");
  EXPECT_EQ(made(), 0);
  for (const bool before_start : {false, true}) {
    const int before = made();
    auto worker = Make(3);
    if (before_start) worker->Request(7, "150sq");
    worker->Start();
    // Without an earlier request the start makes 0 threads and request 8 makes all 3; with request
    // 7 waiting, the start makes the 3 itself.
    EXPECT_EQ(made() - before, before_start ? 3 : 0);
    worker->Request(8, "150sq");
    worker->RequestDeferred(9, "150sq");
    worker->WaitForCompletion();
    EXPECT_EQ(made() - before, 3);
    worker->Stop();
    // In the second round 8 is already cached; the supplier's record spans both rounds, so the
    // first one's call is found.
    EXPECT_THAT(supplier_.Ids(), Contains(8));
  }
}

TEST_F(WorkerTest, AMissIsSuppliedStoredAndAnnouncedExceptForFaces) {
  auto worker = Make(3);
  worker->Start();
  worker->Request(7, "1920le");
  worker->Request(9, std::string(kFaceThumbnailRep));
  worker->WaitForCompletion();
  EXPECT_EQ(dir_.ReadFile("1920le/000007.webp"), "bytes of 7");
  EXPECT_EQ(dir_.ReadFile("face/000009.jpg"), "bytes of 9");
  EXPECT_THAT(observer_->Calls(), ElementsAre(std::pair{7, dir_.dir() + "/1920le/000007.webp"}));
  // "bytes of 7" is 10 characters long, hence size=10.
  EXPECT_THAT(log_.Text(), HasSubstr("file=" + dir_.dir() + "/1920le/000007.webp size=10"));
}

TEST_F(WorkerTest, FailuresToSupplyOrStoreAreLoggedAndAnnounceNothing) {
  supplier_.Fail(5);
  // The "250h" folder cannot be made: a file stands in its place.
  fs::remove_all(dir_.dir() + "/250h");
  dir_.WriteFile("250h", "in the way");
  auto worker = Make(2);
  worker->Start();
  worker->Request(5, "1920le");
  worker->Request(6, "250h");
  worker->WaitForCompletion();
  EXPECT_THAT(observer_->Calls(), IsEmpty());
  EXPECT_THAT(log_.Text(),
              HasSubstr("level=WARN msg=\"failed to fetch cache item\" id=5 err=offline"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("level=ERROR msg=\"failed to create cache directory for key 20:6 (-1)"));
  EXPECT_EQ(LinesWith("successfully cached"), 0);
}

TEST_F(WorkerTest, ADeferredRequestIsQueuedOnceUntilItHasBeenProcessed) {
  // One thread serialises everything: the normal request below runs only after the
  // deferred one has finished and been released.
  auto worker = Make(1);
  worker->Start();
  // Failing keeps the entry out of the cache, so the second accepted request must reach the
  // supplier again.
  supplier_.Fail(3);
  supplier_.Hold(3);
  worker->RequestDeferred(3, "1920le");
  supplier_.AwaitCalls(1);
  worker->RequestDeferred(3, "1920le");
  EXPECT_EQ(LinesWith("cache deferred request already queued or running"), 1);
  supplier_.Release();
  // Request 1 is made a hit so that it does not show up among the supplier's calls.
  dir_.WriteFile("150sq/000001.webp", "hit");
  worker->Request(1, "150sq");
  worker->WaitForCompletion();

  // The supplier failed, and the request is free to be queued again.
  worker->RequestDeferred(3, "1920le");
  // Stopping drains the queue, so the repeated request has been processed before the calls are
  // compared. It is not held, as the supplier was released earlier.
  worker->Stop();
  EXPECT_EQ(LinesWith("cache deferred request already queued or running"), 1);
  EXPECT_THAT(supplier_.Ids(), ElementsAre(3, 3));
}

TEST_F(WorkerTest, TheOldestOfTooManyWaitingRequestsIsDroppedAndNotWaitedFor) {
  auto worker = Make(1);
  worker->Start();
  // Request 0 occupies the only thread while ids 1 to 301 are queued in a lane of 300, which
  // pushes out id 1. The supplier then sees 0 and the 300 ids from 301 down to 2, so 301 calls.
  supplier_.Hold(0);
  worker->Request(0, "250h");
  supplier_.AwaitCalls(1);
  for (int64_t id = 1; id <= kWorkerQueueSize + 1; ++id) worker->Request(id, "250h");
  supplier_.Release();
  worker->WaitForCompletion();
  const std::vector<int64_t> ids = supplier_.Ids();
  EXPECT_EQ(ids.size(), size_t{kWorkerQueueSize} + 1);
  EXPECT_THAT(ids, Not(Contains(1)));
  EXPECT_EQ(ids[1], kWorkerQueueSize + 1) << "the newest first";
}

TEST_F(WorkerTest, WaitingForCompletionIgnoresDeferredWork) {
  auto worker = Make(2);
  worker->Start();
  supplier_.Hold(1);
  worker->RequestDeferred(1, "250h");
  supplier_.AwaitCalls(1);
  // Would hang here if deferred requests were counted, since the held one is released on the next
  // line. That release is in turn needed for the worker's destructor to join its threads.
  worker->WaitForCompletion();
  supplier_.Release();
}

TEST_F(WorkerTest, StopDrainsWithACancelledContextOnceAndRefusesLaterRequests) {
  auto never_started = Make(2);
  never_started->Stop();
  // Stop returns before logging when the worker was never started.
  EXPECT_THAT(log_.Lines(), IsEmpty());

  auto worker = Make(1);
  worker->Start();
  supplier_.HoldUntilCancelled(1);
  worker->Request(1, "250h");
  supplier_.AwaitCalls(1);
  worker->Request(2, "250h");
  worker->RequestDeferred(3, "250h");
  // Stop cancels before it waits: the held request ends, and the queued ones follow.
  worker->Stop();
  worker->Stop();
  EXPECT_EQ(LinesWith("cache worker stopped"), 1);
  // After the held request 1, the single thread takes the normal request 2 ahead of the deferred
  // 3.
  EXPECT_THAT(supplier_.Ids(), ElementsAre(1, 2, 3));
  EXPECT_TRUE(supplier_.SawCancelled());

  worker->Request(4, "250h");
  // Sent twice: had the refused first one stayed reserved, the second would log that it is already
  // queued.
  worker->RequestDeferred(5, "250h");
  worker->RequestDeferred(5, "250h");
  worker->WaitForCompletion();
  EXPECT_EQ(LinesWith("already queued or running"), 0) << "a refused request is released";
  EXPECT_THAT(supplier_.Ids(), ElementsAre(1, 2, 3));
}

TEST_F(WorkerTest, AStoppedRequestIsRecordedAsACrashAndTheWorkerGoesOn) {
  const fs::path crash_dir = fs::path(dir_.dir()) / "crash_logs";
  auto handler =
      crash::NewCrashHandler(crash_dir, "", "1.5.1", "test-device", {.logger = log_.logger()});
  ASSERT_TRUE(handler) << handler.error().Message();
  int64_t next_id = 1;
  for (crash::CrashHandler* crash_handler :
       {handler->get(), static_cast<crash::CrashHandler*>(nullptr)}) {
    auto worker = Make(1, crash_handler);
    worker->Start();
    worker->Request(next_id, "1920le");
    worker->Request(next_id, "thumbnail");  // no representation of that name: processed first
    // The second round needs a new id: 1 is cached by then and would be a hit that never reaches
    // the supplier.
    ++next_id;
    worker->WaitForCompletion();
    worker->Stop();
  }
  // Both rounds hit the unknown name, but the round with a null handler writes no event.
  EXPECT_EQ(std::distance(fs::directory_iterator(crash_dir), {}), 1) << "one event, with a handler";
  EXPECT_THAT(log_.Text(), HasSubstr("unknown rep: thumbnail"));
  EXPECT_THAT(supplier_.Ids(), ElementsAre(1, 2));
}

}  // namespace
}  // namespace brendolax::cache
