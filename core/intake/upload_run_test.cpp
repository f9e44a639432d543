#include "core/intake/upload_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "core/base/testing/one_processor.h"
#include "core/intake/testing/gated_uploader.h"
#include "core/intake/testing/upload_run_fixture.h"
#include "core/upload/upload_errors.h"
#include "core/utils/process/system_info.h"

namespace brendolax::intake {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAreArray;
using testing::GatedUploader;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class UploadRunTest : public ::testing::Test {
 protected:
  std::vector<int64_t> Rows(int64_t type, int n) {
    std::vector<int64_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(f_.WaitingRow(type));
    return ids;
  }
  void RunInline(MediumUploader& uploader, const base::Context& ctx = base::Context()) {
    ASSERT_TRUE(f_.repo().SetSetting(ctx_, "feature_disable_parallel_processing", "true"));
    f_.MakeRun(uploader, 2)->ProcessUploadItems(ctx);
  }
  int64_t ErrorCount(int64_t id) { return f_.Row(id).error_count; }

  testing::UploadRunFixture f_;
  GatedUploader uploader_;
  base::Context ctx_;
};

// However many workers the host reports, the media at the gate stop at five,
// and the videos at their slots; the machine's own core count is among them.
TEST_F(UploadRunTest, NoMoreThanFiveMediaAndTheVideoSlotsAreProcessedAtOnce) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (const int64_t type : {int64_t{0}, int64_t{1}}) {
    for (const int workers : {1, 3, 8, cores}) {
      const int run_workers = RunWorkerCount(workers);
      const int limit = std::min(type == 1 ? VideoSlots(run_workers) : kUploadSlots, run_workers);
      GatedUploader uploader;
      Rows(type, 12);
      uploader.Close();
      std::thread run([&] { f_.MakeRun(uploader, workers)->ProcessUploadItems(ctx_); });

      ASSERT_TRUE(uploader.WaitForInFlight(limit)) << workers;
      EXPECT_EQ(uploader.in_flight(), limit) << type << " with " << workers;
      uploader.Open();
      run.join();

      EXPECT_EQ(uploader.max_in_flight(), limit) << type << " with " << workers;
      EXPECT_EQ(uploader.sent().size(), 12u);
      EXPECT_EQ(f_.log().Find("Creating unified worker pool for batched upload")->Attr("workers"),
                std::to_string(run_workers));
      f_.log().Clear();
      f_.uploads().library().Exec("DELETE FROM media");
    }
  }
}

TEST_F(UploadRunTest, MixedMediaNeverExceedTheVideoSlotsWithAFastRunOnEveryCore) {
  Rows(1, 8);
  Rows(0, 20);
  Rows(2, 5);
  f_.mode().Set(kFastUploads);
  f_.MakeRun(uploader_, 1)->ProcessUploadItems(ctx_);

  const int cores = RunWorkerCount(utils::UsableProcessors());
  EXPECT_LE(uploader_.max_in_flight(), kUploadSlots);
  EXPECT_LE(uploader_.max_videos(), VideoSlots(cores));
  EXPECT_EQ(uploader_.sent().size(), 33u);
  auto pool = f_.log().Find("Creating unified worker pool for batched upload");
  EXPECT_EQ(pool->Attr("mode"), "fast");
  EXPECT_EQ(pool->Attr("workers"), std::to_string(cores));
  EXPECT_EQ(f_.mode().Current(), kDefaultUploads);
  EXPECT_EQ(f_.uploads().service().CurrentUploadConcurrency(), 2);
}

// A process held to fewer processors than the machine has (a container, taskset) runs
// a fast pass on as many workers as it may use, as doctor counts them.
TEST_F(UploadRunTest, AFastRunCountsOnlyTheProcessorsItMayUse) {
  const base::testing::OneProcessor pinned;
  if (pinned.before() <= RunWorkerCount(1)) GTEST_SKIP() << "too few processors to tell";
  Rows(0, 3);
  f_.mode().Set(kFastUploads);
  f_.MakeRun(uploader_, 1)->ProcessUploadItems(ctx_);
  EXPECT_EQ(uploader_.sent().size(), 3u);
  EXPECT_EQ(f_.log().Find("Creating unified worker pool for batched upload")->Attr("workers"),
            std::to_string(RunWorkerCount(1)));
}

// One after another: photos, then live photos, then videos, each by id and
// across pages of 100.
TEST_F(UploadRunTest, InlineItemsRunInTypeOrderAcrossPages) {
  std::vector<int64_t> expected;
  const std::vector<int64_t> videos = Rows(1, 3);
  const std::vector<int64_t> photos = Rows(0, 250);
  const std::vector<int64_t> lives = Rows(2, 2);
  for (const auto* ids : {&photos, &lives, &videos})
    expected.insert(expected.end(), ids->begin(), ids->end());

  RunInline(uploader_);

  EXPECT_THAT(uploader_.order(), ElementsAreArray(expected));
  EXPECT_FALSE(f_.log().Find("Creating unified worker pool for batched upload"));
  EXPECT_EQ(f_.steps().runs(), 1);
}

// The service is full from the third medium on: the run stops submitting,
// counts nothing against any medium, and still ends with its remote sync.
TEST_F(UploadRunTest, AFullQuotaStopsTheRunAndLeavesEveryUnsentMediumQueued) {
  for (const bool inline_items : {true, false}) {
    GatedUploader uploader;
    std::atomic<int> tried{0};
    uploader.outcome = [&](const base::Context&, const db::Medium&) -> base::Result<> {
      if (++tried < 3) return base::Ok();
      return base::Errorf("failed to create media: %w", upload::ErrStorageQuotaExceeded());
    };
    const std::vector<int64_t> ids = Rows(0, 150);
    const int syncs = f_.steps().runs();
    if (inline_items) {
      RunInline(uploader);
      EXPECT_EQ(uploader.order().size(), 3u);
    } else {
      f_.MakeRun(uploader, 8)->ProcessUploadItems(ctx_);
      // The second page is never fetched.
      EXPECT_LE(uploader.order().size(), 100u);
    }

    EXPECT_EQ(uploader.sent().size(), 2u);
    for (int64_t id : ids) {
      const db::Medium row = f_.Row(id);
      EXPECT_EQ(row.error_count, 0);
      if (!uploader.sent().contains(id)) {
        EXPECT_EQ(row.state, db::kUploadStatePending);
      }
    }
    EXPECT_EQ(f_.sync_line().Render().last_error(),
              "failed to create media: storage quota exceeded");
    EXPECT_TRUE(f_.log().Has(base::kLevelWarn, "storage quota exceeded, stopping upload"));
    EXPECT_EQ(f_.steps().runs(), syncs + 1);
    f_.uploads().library().Exec("DELETE FROM media");
  }
}

TEST_F(UploadRunTest, AFailedMediumIsCountedReportedAndTheRunGoesOn) {
  const std::vector<int64_t> ids = Rows(0, 3);
  uploader_.outcome = [&](const base::Context&, const db::Medium& m) -> base::Result<> {
    if (m.id == ids[1]) return base::Error("boom");
    return base::Ok();
  };
  f_.queue().SetHandler([](const auto&) {});

  RunInline(uploader_);

  EXPECT_EQ(ErrorCount(ids[1]), 1);
  EXPECT_EQ(f_.Row(ids[1]).error_message, "boom");
  EXPECT_EQ(ErrorCount(ids[0]), 0);
  EXPECT_EQ(uploader_.sent(), (std::set<int64_t>{ids[0], ids[2]}));
  const std::string pending = "grid MediaStateUpdated " + std::to_string(ids[1]) + " -5";
  EXPECT_EQ(std::ranges::count(f_.calls().Take(), pending), 1);
  EXPECT_EQ(f_.log().Find("failed to process upload item")->Attr("local reference"),
            f_.Row(ids[1]).local_reference.value());
  const auto queue = f_.queue().Render();
  ASSERT_EQ(queue.items_size(), 1);  // the failed one stays after the run
  EXPECT_EQ(queue.items(0).state(), screens::kUploadFailed);
  EXPECT_FALSE(queue.running());
}

// Whichever step fails, inside the upload service or before it, the medium's failure is
// one failed state for the grid, one failure for the desktop's observers (the command
// line's tally among them) and one line of the log.
TEST_F(UploadRunTest, AMediumThatFailsIsToldOnceWhereverItFailed) {
  f_.hub().RegisterDesktopSyncObserver(
      std::make_shared<app::testing::RecordingDesktopSyncObserver>("desktop", f_.calls()));
  struct Case {
    std::string name;
    std::function<void(int64_t id)> fail;
  };
  const Case cases[] = {
      {"creation refused",
       [&](int64_t) {
         f_.fake().With([](api::testing::FakeState& s) {
           s.faults.Add("POST", "/api/v1/media", 1, {.status = 503});
         });
       }},
      {"lookup failing", [&](int64_t id) {
         f_.host().FailWith(base::Error("stat " + f_.Row(id).local_reference.value() + ": EIO"));
       }}};
  for (const Case& c : cases) {
    const int64_t id = f_.WaitingPhoto(c.name + ".jpg");
    c.fail(id);
    RunInline(f_.medium_upload());
    f_.host().FailWith(std::nullopt);

    const std::vector<std::string> calls = f_.calls().Take();
    const std::string n = std::to_string(id);
    EXPECT_EQ(std::ranges::count(calls, "grid MediaStateUpdated " + n + " -5"), 1) << c.name;
    EXPECT_EQ(std::ranges::count_if(calls,
                                    [&](const std::string& call) {
                                      return call.starts_with("desktop MediaFailed " + n + " ");
                                    }),
              1)
        << c.name;
    EXPECT_EQ(std::ranges::count_if(
                  f_.log().Records(),
                  [](const app::testing::LoggedRecord& r) { return r.level == base::kLevelError; }),
              1)
        << c.name << ": " << ::testing::PrintToString(f_.log().Messages());
    EXPECT_EQ(ErrorCount(id), 1) << c.name;
    f_.log().Clear();
    f_.uploads().library().Exec("DELETE FROM media");
  }
}

// A stopped run breaks off its transfers and statements with errors of their
// own; none of them says anything about the medium.
TEST_F(UploadRunTest, AStoppedRunNeverCountsAgainstTheMediumSoItIsAlwaysRetried) {
  const int64_t id = Rows(0, 1)[0];
  for (int run = 0; run < 3; ++run) {
    base::CancellableContext ctx = base::WithCancel(base::Context::Background());
    uploader_.outcome = [&](const base::Context&, const db::Medium&) -> base::Result<> {
      ctx.cancel();
      return base::Error("transfer aborted");
    };
    RunInline(uploader_, ctx.ctx);
    EXPECT_EQ(ErrorCount(id), 0) << run;
  }
  EXPECT_FALSE(f_.log().Find("failed to process upload item"));

  // Even without the reset of a new run, the medium is still fetched.
  f_.uploads().library().Exec("UPDATE media SET error_count = 2");
  uploader_.outcome = nullptr;
  GatedUploader next;
  f_.MakeRun(next, 2)->ProcessUploadItems(ctx_);
  EXPECT_EQ(next.sent(), (std::set<int64_t>{id}));
  EXPECT_EQ(uploader_.order().size(), 3u);
}

TEST_F(UploadRunTest, WithoutALoginOrAConnectionOnlyTheErrorCountsAreReset) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  // Offline first: the logout also empties the library.
  const Case cases[] = {{"offline", [&] { f_.host().SetConnection("offline"); }},
                        {"logged out", [&] {
                           f_.host().SetConnection("wifi");
                           f_.LogOut();
                         }}};
  for (const Case& c : cases) {
    c.arrange();
    const int64_t id = Rows(0, 1)[0];
    f_.uploads().library().Exec("UPDATE media SET error_count = 3");
    std::vector<bool> running;
    f_.queue().SetHandler([&](const auto& s) { running.push_back(s.running()); });
    GatedUploader uploader;

    f_.MakeRun(uploader, 2)->ProcessUploadItems(ctx_);

    EXPECT_EQ(ErrorCount(id), 0) << c.name;
    EXPECT_THAT(uploader.order(), IsEmpty()) << c.name;
    EXPECT_EQ(f_.steps().runs(), 0) << c.name;
    ASSERT_FALSE(running.empty()) << c.name;
    EXPECT_TRUE(running.front()) << c.name;
    EXPECT_TRUE(f_.queue().Render().finished()) << c.name;
    EXPECT_FALSE(f_.queue().Render().running()) << c.name;
  }
}

TEST_F(UploadRunTest, WithNothingWaitingTheRunStillEndsWithItsRemoteSync) {
  f_.MakeRun(uploader_, 2)->ProcessUploadItems(ctx_);

  EXPECT_THAT(uploader_.order(), IsEmpty());
  EXPECT_EQ(f_.steps().runs(), 1);
  EXPECT_EQ(f_.sync_line().Render().icon(), dto::SYNC_ICON_FINISHED);
}

// The drive of the watched folder unmounted during a sync: its queued photos are out of
// reach, not deleted and not failed, so they keep their rows with no failure counted, the
// folder is told of once, and they go up once the drive is back.
TEST_F(UploadRunTest, PhotosOnAnUnmountedWatchedFolderStayQueuedAndGoUpWhenItIsBack) {
  ASSERT_TRUE(f_.repo().SetBackupMode(ctx_, "all"));
  const int64_t ids[] = {f_.WaitingPhoto("holiday.jpg"), f_.WaitingPhoto("beach.jpg")};
  const std::string watched = f_.uploads().media_dir();
  std::filesystem::rename(watched, watched + ".unmounted");

  RunInline(f_.medium_upload());

  const std::vector<std::string> calls = f_.calls().Take();
  for (int64_t id : ids) {
    ASSERT_TRUE(f_.Exists(id));
    EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
    EXPECT_EQ(ErrorCount(id), 0);
    EXPECT_THAT(f_.Row(id).error_message.value_or(""), HasSubstr("is not available"));
    EXPECT_THAT(calls, Not(Contains("grid MediaRemoved " + std::to_string(id))));
    EXPECT_THAT(calls, Not(Contains("grid MediaStateUpdated " + std::to_string(id) + " -5")));
  }
  const auto& records = f_.log().Records();
  EXPECT_EQ(std::ranges::count_if(
                records,
                [](const app::testing::LoggedRecord& r) { return r.level == base::kLevelError; }),
            1)
      << ::testing::PrintToString(f_.log().Messages());
  auto told = f_.log().Find("watched folder is not available, its media stay queued");
  ASSERT_TRUE(told);
  EXPECT_EQ(told->Attr("folder"), watched);

  std::filesystem::rename(watched + ".unmounted", watched);
  RunInline(f_.medium_upload());
  for (int64_t id : ids) EXPECT_TRUE(f_.Row(id).remote_id.has_value());
  EXPECT_EQ(f_.MediaOnService(), 2u);
}

// A sync runs uploads twice in a row: the second run leaves alone the medium the first
// one failed, so it is tried and told of once; a reset of the error counts from outside
// lets the next run try it again.
TEST_F(UploadRunTest, TwoRunsInARowTryAFailingMediumOnceUntilTheErrorsAreReset) {
  ASSERT_TRUE(f_.repo().SetBackupMode(ctx_, "all"));
  ASSERT_TRUE(f_.repo().SetSetting(ctx_, "feature_disable_parallel_processing", "true"));
  f_.fake().With([](api::testing::FakeState& s) {
    for (int nth : {1, 2}) s.faults.Add("POST", "/api/v1/media", nth, {.status = 503});
  });
  const int64_t id = f_.WaitingPhoto("refused.jpg");
  const std::string n = std::to_string(id);
  auto run = f_.MakeRun(f_.medium_upload(), 2);
  const auto tries = [&] {
    return std::ranges::count(f_.calls().Take(), "grid MediaStateUpdated " + n + " -4");
  };

  run->ProcessUploadItems(ctx_);
  EXPECT_EQ(tries(), 1);
  run->ProcessUploadItems(ctx_);
  EXPECT_EQ(tries(), 0);
  EXPECT_EQ(f_.steps().runs(), 2);

  run->ForgetFailures();
  run->ProcessUploadItems(ctx_);
  EXPECT_EQ(tries(), 1);
  EXPECT_TRUE(f_.Exists(id));
}

// The indexing of an uploaded medium leaves its upload slot to the next one: with every
// indexing held, all eight photos, more than the slots, still reach the service. The
// closing remote sync, which sends the labels, waits for the last indexing.
TEST_F(UploadRunTest, IndexingLeavesTheUploadSlotsFreeAndEndsBeforeTheClosingRemoteSync) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(f_.WaitingPhoto("p" + std::to_string(i) + ".jpg"));
  f_.HoldIndexing();
  std::thread run([&] { f_.MakeRun(f_.medium_upload(), 8)->ProcessUploadItems(ctx_); });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (f_.MediaOnService() < ids.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(f_.MediaOnService(), ids.size());
  EXPECT_THAT(f_.Indexed(), IsEmpty());
  EXPECT_EQ(f_.steps().runs(), 0);
  f_.ReleaseIndexing();
  run.join();

  EXPECT_THAT(f_.Indexed(), ::testing::UnorderedElementsAreArray(ids));
  EXPECT_EQ(f_.steps().runs(), 1);
  EXPECT_EQ(f_.queue().Render().pending_items(), 0);
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
}

// Stops the run it belongs to once `after` media have been uploaded.
class StoppingUploader final : public MediumUploader {
 public:
  StoppingUploader(MediumUploader& inner, int after, base::CancelFunc stop)
      : inner_(inner), after_(after), stop_(std::move(stop)) {}
  base::Result<> Upload(const base::Context& ctx, const db::Medium& m,
                        const std::vector<std::string>& allowed, std::string_view mode,
                        const FollowUp& follow_up) override {
    base::Result<> uploaded = inner_.Upload(ctx, m, allowed, mode, follow_up);
    if (uploaded && ++done_ == after_) stop_();
    return uploaded;
  }

 private:
  MediumUploader& inner_;
  const int after_;
  base::CancelFunc stop_;
  std::atomic<int> done_{0};
};

// A run stopped while uploaded media wait for their indexing, some of them queued behind
// the indexing workers, still releases what each of their uploads made, and leaves their
// indexing to the next index pass.
TEST_F(UploadRunTest, AStoppedRunReleasesTheRenditionsOfMediaWaitingForTheirIndexing) {
  const int photos = IndexWorkers(utils::UsableProcessors()) + 2;
  for (int i = 0; i < photos; ++i) f_.WaitingPhoto("p" + std::to_string(i) + ".jpg");
  f_.HoldIndexing();
  base::CancellableContext run_ctx = base::WithCancel(base::Context::Background());
  std::promise<void> stopped;
  StoppingUploader stopping(f_.medium_upload(), photos, [&] {
    run_ctx.cancel();
    stopped.set_value();
  });
  std::thread run([&] { f_.MakeRun(stopping, 8)->ProcessUploadItems(run_ctx.ctx); });
  stopped.get_future().wait();
  f_.ReleaseIndexing();
  run.join();

  EXPECT_EQ(f_.MediaOnService(), static_cast<size_t>(photos));
  EXPECT_LT(f_.Indexed().size(), static_cast<size_t>(photos));
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
  EXPECT_FALSE(f_.log().Has(base::kLevelWarn, "failed to index upload item"));
}

// The process killed in the middle of a run: the run stopped there, and the
// next one built afresh over the same library.
TEST_F(UploadRunTest, ARunStoppedMidwayAndStartedAgainUploadsEveryMediumExactlyOnce) {
  ASSERT_TRUE(f_.repo().SetBackupMode(ctx_, "all"));
  std::vector<int64_t> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(f_.WaitingPhoto("p" + std::to_string(i) + ".jpg"));
  base::CancellableContext first = base::WithCancel(base::Context::Background());
  StoppingUploader stopping(f_.medium_upload(), 3, first.cancel);
  f_.MakeRun(stopping, 8)->ProcessUploadItems(first.ctx);
  const size_t after_first = f_.MediaOnService();
  ASSERT_GE(after_first, 3u);
  ASSERT_LT(after_first, ids.size());

  f_.RebuildMediumUpload("cli");
  f_.MakeRun(f_.medium_upload(), 8)->ProcessUploadItems(ctx_);

  EXPECT_EQ(f_.MediaOnService(), ids.size());
  std::set<std::string> remote_ids;
  for (int64_t id : ids) {
    const db::Medium row = f_.Row(id);
    ASSERT_TRUE(row.remote_id) << id;
    remote_ids.insert(*row.remote_id);
    EXPECT_EQ(row.error_count, 0);
  }
  EXPECT_EQ(remote_ids.size(), ids.size());
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::intake
