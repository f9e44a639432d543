/*
 * Runs the real sync and upload tasks over real guards, with fake sync steps and a gated uploader
 * in place of the service. A test holds a run at a known point, by a blocking on_pull or a closed
 * gate, acts while it is held, then releases it and waits for the guards before it checks rows,
 * log lines and screens. Waiting first matters, because the runs work in the background.
 */
#include "core/intake/sync_tasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/intake/testing/gated_uploader.h"
#include "core/intake/testing/upload_run_fixture.h"
#include "core/intake/upload_tasks.h"

namespace brendolax::intake {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// The sync, grid-sync and upload tasks over their own guards, the uploads
// going to a gated stand-in.
class SyncTasksTest : public ::testing::Test {
 protected:
  // The guards are declared after uploads_ and tasks_, so they are not yet constructed here. The
  // services only bind references to them, which holds as long as no task is started before
  // construction ends.
  SyncTasksTest()
      : run_(f_.MakeRun(uploader_, 2)),
        uploads_(UploadTaskServices{.guard = upload_,
                                    .mode = f_.mode(),
                                    .background = background_.ctx,
                                    .threads = threads_,
                                    .repo = f_.shared_repo(),
                                    .hub = f_.hub(),
                                    .logger = f_.log().logger()}),
        tasks_(SyncTaskServices{.sync = sync_,
                                .grid_sync = grid_,
                                .upload = upload_,
                                .background = background_.ctx,
                                .repo = f_.shared_repo(),
                                .policy = f_.policy(),
                                .sequence = f_.sequence(),
                                .silence = f_.silence(),
                                .report = f_.report(),
                                .reconciler = f_.reconciler(),
                                .screens = f_.sync_screens(),
                                .uploads = uploads_,
                                .platform_name = "cli",
                                .after_grid_sync = {},
                                .logger = f_.log().logger()}) {}
  // The gate opens first: its wait looks at open_ alone, so canceling the context would not free
  // an upload held there and upload_.Wait() would hang. grid_ is waited for before upload_ because
  // a grid sync can itself start uploads.
  ~SyncTasksTest() override {
    uploader_.Open();
    background_.cancel();
    sync_.Wait();
    grid_.Wait();
    upload_.Wait();
    threads_.Close();
  }

  // A queued medium with two errors recorded.
  int64_t FailedTwice() {
    const int64_t id = f_.WaitingRow(0);
    // There is no WHERE clause, so every medium in the library gets the two errors, rows from an
    // earlier loop round included.
    f_.uploads().library().Exec("UPDATE media SET error_count = 2");
    return id;
  }
  size_t Logged(std::string_view message) { return f_.log().WithMessage(message).size(); }

  // Declared first and so destroyed last, since the run, the uploads and the tasks are built on
  // its parts.
  testing::UploadRunFixture f_;
  testing::GatedUploader uploader_;
  base::CancellableContext background_ = base::WithCancel(base::Context::Background());
  utils::TaskGroup threads_;
  std::unique_ptr<UploadRun> run_;
  UploadTasks uploads_;
  SyncTasks tasks_;
  // Last, so that their runs end before what they use goes.
  utils::ReentrantGuard sync_{[this](const base::Context& ctx) { tasks_.RunSync(ctx); }};
  utils::ReentrantGuard grid_{[this](const base::Context& ctx) { tasks_.RunGridRemoteSync(ctx); }};
  utils::ReentrantGuard upload_{
      [this](const base::Context& ctx) { run_->ProcessUploadItems(ctx); }};
};

TEST_F(SyncTasksTest, ASecondStartWhileTheSyncRunsStartsNothingAndNoSyncStartsUploads) {
  FailedTwice();
  std::promise<void> pulling;
  std::promise<void> release;
  // The first run stays inside its pull until released, so the second StartSync surely meets an
  // active run. A second pull would set the same promise again, which throws. share() keeps the
  // lambda copyable, which a plain std::future would not.
  f_.steps().on_pull = [&, released = release.get_future().share()](const base::Context&) {
    pulling.set_value();
    released.wait();
    return base::Ok();
  };
  tasks_.StartSync();
  pulling.get_future().wait();
  tasks_.StartSync();
  release.set_value();
  tasks_.WaitForSync();

  EXPECT_EQ(f_.steps().runs(), 1);
  // StartSync logs before it asks the guard, so the ignored start is logged too: two lines for one
  // run.
  EXPECT_EQ(Logged("called StartSync"), 2u);
  EXPECT_FALSE(upload_.IsRunning());
  EXPECT_THAT(uploader_.order(), IsEmpty());
}

TEST_F(SyncTasksTest, ASyncResetsTheErrorCountsOnlyWhenItMayReachTheService) {
  struct Case {
    std::string connection;
    int syncs;
    int64_t errors_after;
  };
  // On wifi one sync runs and the count goes from 2 to 0; offline none runs and it stays 2.
  for (const Case& c : {Case{"wifi", 1, 0}, Case{"offline", 0, 2}}) {
    f_.host().SetConnection(c.connection);
    const int64_t id = FailedTwice();
    // The run counter is not reset between cases, so each case checks the difference; the log is
    // cleared at the end of each round instead.
    const int before = f_.steps().runs();

    tasks_.StartSyncBlocking(base::Context());

    EXPECT_EQ(f_.steps().runs() - before, c.syncs) << c.connection;
    EXPECT_EQ(f_.Row(id).error_count, c.errors_after) << c.connection;
    EXPECT_EQ(Logged("skipping remote sync, abort"), c.syncs ? 0u : 1u) << c.connection;
    EXPECT_EQ(Logged("resetting failed uploads"), c.syncs ? 1u : 0u) << c.connection;
    EXPECT_FALSE(f_.sync_line().Render().remotesyncinprogress()) << c.connection;
    f_.log().Clear();
  }
}

TEST_F(SyncTasksTest, StopSyncDuringThePullLeavesTheCountsAndShowsNoError) {
  const int64_t id = FailedTwice();
  f_.steps().on_pull = [&](const base::Context& ctx) -> base::Result<> {
    // Called from inside the running sync, which works only because StopSync does not wait for it.
    // The cancellation then ends ctx.Wait(), and the pull fails with the context's own error.
    tasks_.StopSync();
    ctx.Wait();
    return *ctx.Err();
  };
  tasks_.StartSync();
  tasks_.WaitForSync();

  // The reset is still attempted after the canceled pull, but with the canceled context, so both
  // errors must remain.
  EXPECT_EQ(f_.Row(id).error_count, 2);
  EXPECT_EQ(f_.sync_line().Render().last_error(), "");
  EXPECT_FALSE(f_.sync_line().Render().remotesyncinprogress());
  EXPECT_FALSE(f_.log().Has(base::kLevelError, "failed to reset upload error counts"));
}

TEST_F(SyncTasksTest, TheGridSyncAlwaysReloadsTheGridAndStartsUploadsWhenMediaWait) {
  const int64_t id = f_.WaitingRow(0);
  f_.host().SetConnection("offline");
  tasks_.StartGridRemoteSync();
  grid_.Wait();
  threads_.Wait();
  EXPECT_THAT(f_.calls().Take(), Contains("grid ReloadGrid"));
  EXPECT_EQ(Logged("skipping grid remote sync, offline"), 1u);
  EXPECT_THAT(uploader_.order(), IsEmpty());

  // The medium skipped while offline is still waiting, so this second grid sync is the one that
  // must send it.
  f_.host().SetConnection("wifi");
  tasks_.StartGridRemoteSync();
  // The grid run starts the uploads near its end, so it is waited for first; an earlier wait for
  // uploads could find none running.
  grid_.Wait();
  uploads_.WaitForUploads();
  threads_.Wait();
  EXPECT_THAT(f_.calls().Take(), Contains("grid ReloadGrid"));
  EXPECT_EQ(Logged("resetting failed uploads after grid remote sync"), 1u);
  EXPECT_EQ(uploader_.sent(), (std::set<int64_t>{id}));
}

TEST_F(SyncTasksTest, AStartWhileUploadsRunIsIgnoredAndKeepsTheMode) {
  f_.WaitingRow(0);
  uploader_.Close();
  uploads_.StartUploads();
  // With the gate closed the upload cannot finish, so the fast start below surely comes while
  // uploads run.
  ASSERT_TRUE(uploader_.WaitForInFlight(1));

  uploads_.StartFastUploads();

  EXPECT_EQ(Logged("ignoring StartFastUploads because uploads are already running"), 1u);
  EXPECT_EQ(f_.mode().Current(), kDefaultUploads);
  uploader_.Open();
  uploads_.WaitForUploads();
  EXPECT_EQ(uploader_.order().size(), 1u);
}

TEST_F(SyncTasksTest, StoppedUploadsEndNotRunningAndKeepTheirItems) {
  const int64_t id = f_.WaitingRow(0);
  uploader_.Close();
  uploads_.StartUploads();
  ASSERT_TRUE(uploader_.WaitForInFlight(1));

  uploads_.StopUploads();
  // The stop does not release the medium at the gate, so the run can end only once it opens. With
  // no outcome set the uploader then reports success, yet the queue must still show the item.
  uploader_.Open();
  uploads_.WaitForUploads();

  const auto queue = f_.queue().Render();
  EXPECT_FALSE(queue.running());
  EXPECT_FALSE(queue.finished());
  ASSERT_EQ(queue.items_size(), 1);
  EXPECT_EQ(queue.items(0).id(), id);
  EXPECT_THAT(f_.log().Messages(), Not(Contains("failed to process upload item")));
}

}  // namespace
}  // namespace brendolax::intake
