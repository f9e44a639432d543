#include "core/intake/upload_run.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "core/app/feature_flags.h"
#include "core/base/scope_exit.h"
#include "core/upload/upload_errors.h"
#include "core/utils/process/system_info.h"
#include "core/utils/run/timing.h"

namespace brendolax::intake {

namespace {

// The pass order by media type: photos, live and motion photos, videos.
constexpr int64_t kUploadPassOrder[] = {0, 2, 1};
constexpr int64_t kVideoType = 1;

bool IsRunCancellation(const base::Error& err) { return err.Is(base::ErrCanceled()); }

}  // namespace

int RunWorkerCount(int workers) { return std::max(workers, 2); }

int VideoSlots(int workers) { return workers > 4 ? 2 : 1; }

// Each worker loads a text-recognition engine of its own on its first photo, about a
// second of a core, as much as recognising twenty small photos; one worker for every four
// processors keeps up with the five upload slots.
int IndexWorkers(int processors) { return std::max(processors / 4, 1); }

// What the items of one run share: the quota stop, which any item sets and the
// submitting thread reads, and the watched folders found not available, each told once.
struct UploadRun::Shared {
  std::atomic<bool> quota_stop{false};
  std::mutex mu;
  std::set<std::string> unavailable_folders;  // guarded by mu
};

// What the pages of one run share: the pools (none when items run inline) and what its
// items share.
struct UploadRun::Pass {
  worker::WorkerPool* pool = nullptr;
  worker::WorkerPool* follow_ups = nullptr;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

void UploadRun::ProcessUploadItems(const base::Context& ctx) {
  const base::ScopeExit recover([this] {
    if (p_.after_run) p_.after_run();
  });
  left_.RunStarts();
  const base::ScopeExit left_end([this] { left_.RunEnds(); });
  p_.silence.Run(app::Run::kUpload, ctx, [this](const base::Context& run) { Process(run); });
}

void UploadRun::Process(const base::Context& ctx) {
  const std::string mode = p_.mode.Current();
  const bool fast = mode == kFastUploads;
  const int workers = RunWorkerCount(fast ? utils::UsableProcessors() : p_.worker_count);

  const auto queue = p_.upload_screens.upload();
  if (queue) queue->SetRunning(true);
  const base::ScopeExit queue_end([&] {
    if (!queue) return;
    queue->SetRunning(false);
    if (!ctx.Done()) queue->SetFinished();
  });
  const base::ScopeExit mode_end([this] { p_.mode.Set(kDefaultUploads); });
  if (auto sync = p_.sync_screens.sync()) sync->SetLastError(std::nullopt);

  // Several transfers at once inside one medium: only for fast runs.
  if (fast) p_.uploads.SetUploadConcurrencyOverride(workers);
  const base::ScopeExit concurrency_end([&] {
    if (fast) p_.uploads.ClearUploadConcurrencyOverride();
  });

  base::Result<> reset = utils::MeasureDurationE(p_.logger, "ResetUploadErrorCounts", [this] {
    return p_.repo->ResetUploadErrors(base::Context::Background());
  });
  const auto app = p_.upload_screens.app();
  if (app) app->SetWakeLockActive(true);
  const base::ScopeExit wake_lock_end([&] {
    if (app) app->SetWakeLockActive(false);
  });
  if (!reset) {
    OnSyncError(reset.error());
    if (!IsRunCancellation(reset.error()))
      p_.logger.Error("failed to reset upload error counts", "err", reset.error());
  }

  if (!p_.policy.ShouldUpload()) return;
  if (!SubmitAll(ctx, workers, mode)) return;

  if (p_.policy.ShouldSyncRemote()) {
    p_.sequence.Run(ctx, nullptr, false);
  } else {
    p_.logger.Info("skipping remote sync", "ShouldSyncRemote", false);
  }
  p_.report.UpdateSyncViewModelFromState();
}

bool UploadRun::SubmitAll(const base::Context& ctx, int workers, std::string_view mode) {
  auto count = p_.repo->CountUnfinishedItems(ctx, kUploadErrorLimit);
  if (!count) {
    OnSyncError(count.error());
    if (!IsRunCancellation(count.error()))
      p_.logger.Error("could not count unfinished items", "err", count.error());
    return false;
  }

  Pass pass;
  std::unique_ptr<worker::WorkerPool> pool;
  std::unique_ptr<worker::WorkerPool> follow_ups;
  if (!app::FeatureFlags(p_.repo).IsFeatureEnabled("disable_parallel_processing")) {
    // The follow-ups release what each upload made: they run to their end even in a
    // stopped run, each seeing the run's context itself.
    follow_ups =
        worker::NewWorkerPool(base::Context::Background(), IndexWorkers(utils::UsableProcessors()));
    follow_ups->Start();
    pass.follow_ups = follow_ups.get();
    pool = worker::NewWorkerPoolWithLimits(ctx, workers, VideoSlots(workers), kUploadSlots);
    pool->Start();
    pass.pool = pool.get();
    p_.logger.Info("Creating unified worker pool for batched upload", "workers", workers,
                   "maxVideoWorkers", VideoSlots(workers), "maxGlobalWorkers", kUploadSlots, "mode",
                   mode);
  }

  if (auto queue = p_.upload_screens.upload()) queue->SetTotalItems(*count);
  if (auto sync = p_.sync_screens.sync()) {
    sync->SetUploadProgress(*count);
    sync->SetSyncPhase("upload");
  }
  if (auto settings = p_.sync_screens.settings()) settings->SetPendingUploads(*count);

  bool first_page = true;
  for (int64_t type : kUploadPassOrder) {
    int64_t cursor = 0;
    while (!ctx.Done() && !pass.shared->quota_stop.load()) {
      base::Result<Page> page = ProcessUploadItems(ctx, type, cursor, first_page, pass);
      first_page = false;
      if (!page) {
        OnSyncError(page.error());
        if (!IsRunCancellation(page.error()))
          p_.logger.Error("failed to process local media items", "err", page.error());
        break;
      }
      if (page->fetched == 0) break;
      cursor = page->last_submitted;
    }
  }

  if (pool) {
    p_.logger.Info("Waiting for all batches to complete");
    pool->Wait();
    follow_ups->Wait();
  }
  return true;
}

base::Result<UploadRun::Page> UploadRun::ProcessUploadItems(const base::Context& ctx, int64_t type,
                                                            int64_t cursor, bool first_page,
                                                            Pass& pass) {
  const std::string backup_mode = p_.repo->GetBackupMode(ctx);
  const std::vector<std::string> allowed = BX_TRY(p_.buckets.Get());
  const std::vector<db::Medium> rows =
      BX_TRY(p_.repo->GetUnfinishedItems(ctx, type, cursor, kUploadPageSize, kUploadErrorLimit));
  Page page{.fetched = static_cast<int64_t>(rows.size()), .last_submitted = cursor};
  if (rows.empty()) return page;
  if (first_page) {
    if (auto sync = p_.sync_screens.sync()) sync->SetSyncPhase("upload");
  }

  for (const db::Medium& row : rows) {
    if (ctx.Done()) {
      p_.logger.Debug("processUploadItems cancelled");
      break;
    }
    if (pass.shared->quota_stop.load()) break;
    page.last_submitted = row.id;
    if (left_.LeftByRunBefore(row.id)) {
      p_.logger.Debug("leaving a medium the run before could not upload", "id", row.id);
      continue;
    }
    if (!pass.pool) {
      ProcessItem(ctx, row, allowed, backup_mode, *pass.shared, {});
      continue;
    }
    auto task = [this, row, allowed, backup_mode, shared = pass.shared,
                 follow_ups = pass.follow_ups](const base::Context& task_ctx) {
      ProcessItem(task_ctx, row, allowed, backup_mode, *shared,
                  [this, follow_ups, &task_ctx](worker::Task work) {
                    FollowUpOn(*follow_ups, task_ctx, std::move(work));
                  });
    };
    // A refusal means that the run's context has ended: the loop stops above.
    if (row.type == kVideoType) {
      (void)pass.pool->SubmitVideo(std::move(task));
    } else {
      (void)pass.pool->SubmitPhoto(std::move(task));
    }
  }
  return page;
}

void UploadRun::ProcessItem(const base::Context& ctx, const db::Medium& row,
                            const std::vector<std::string>& allowed, const std::string& backup_mode,
                            Shared& shared, const FollowUp& follow_up) {
  // A hard failure inside one medium ends only that medium.
  p_.crash.Protect([&] {
    if (auto queue = p_.upload_screens.upload()) {
      queue->AddItem(row.id, row.type, screens::kUploadPending, row.file_name,
                     row.local_reference.value_or(""), row.local_size.value_or(0));
    }
    base::Result<> uploaded = p_.uploader.Upload(ctx, row, allowed, backup_mode, follow_up);
    if (uploaded) {
      ReportPending();
      return;
    }
    const base::Error& err = uploaded.error();
    if (err.Is(upload::ErrStorageQuotaExceeded())) {
      OnSyncError(err);
      if (auto queue = p_.upload_screens.upload()) queue->SetItemError(row.id, err.Message());
      shared.quota_stop.store(true);
      p_.logger.Warn("storage quota exceeded, stopping upload", "id", row.id, "file",
                     row.file_name);
      p_.hub.Error(row.id, err);
      return;
    }
    // A stopped run's failures say nothing about the medium, whatever their
    // text: the transfer or the statement that the stop broke off.
    if (upload::CountsAgainstMedium(ctx, err)) {
      if (const auto* folder = err.As<platform::WatchedFolderUnavailable>())
        OutOfReach(ctx, row, *folder, err, shared);
      else
        ItemFailed(ctx, row, err);
    }
    ReportPending();
  });
}

void UploadRun::FollowUpOn(worker::WorkerPool& pool, const base::Context& ctx, worker::Task work) {
  // The work sees the run's context, not the pool's, so that a stop ends its indexing.
  auto task = [this, ctx, work](const base::Context&) {
    p_.crash.Protect([&] {
      work(ctx);
      ReportPending();
    });
  };
  if (!pool.Submit(task)) task(ctx);
}

void UploadRun::ItemFailed(const base::Context& ctx, const db::Medium& row,
                           const base::Error& err) {
  // One line and one failed state for the medium, whichever step failed; the failed state
  // is told while the row holds no message of this run, so that the desktop's observers
  // hear of the failure once.
  p_.logger.Error("failed to process upload item", "local reference",
                  row.local_reference.value_or(""), "err", err);
  p_.hub.Error(row.id, err);
  if (auto sync = p_.sync_screens.sync()) sync->SetLastError(err);
  if (auto queue = p_.upload_screens.upload()) queue->SetItemError(row.id, err.Message());
  if (auto counted = p_.repo->IncrementUploadError(ctx, row.id, err.Message()); !counted) {
    OnSyncError(counted.error());
    if (!IsRunCancellation(counted.error()))
      p_.logger.Error("failed to increment upload error", "id", row.id, "err", counted.error());
  }
  left_.Leave(row.id);
}

void UploadRun::OutOfReach(const base::Context& ctx, const db::Medium& row,
                           const platform::WatchedFolderUnavailable& folder, const base::Error& err,
                           Shared& shared) {
  // An unmounted drive says nothing about its media: no failure is counted, and one line
  // tells of the folder, however many of its media wait.
  bool first;
  {
    std::lock_guard lock(shared.mu);
    first = shared.unavailable_folders.insert(folder.folder).second;
  }
  if (first)
    p_.logger.Error("watched folder is not available, its media stay queued", "folder",
                    folder.folder, "reason", folder.reason);
  if (auto queue = p_.upload_screens.upload()) queue->SetItemError(row.id, err.Message());
  if (auto noted = p_.repo->SetErrorMessage(ctx, err.Message(), row.id); !noted) {
    OnSyncError(noted.error());
    if (!IsRunCancellation(noted.error()))
      p_.logger.Error("failed to set upload error message", "id", row.id, "err", noted.error());
  }
  left_.Leave(row.id);
}

void UploadRun::ReportPending() {
  const auto queue = p_.upload_screens.upload();
  if (!queue) return;
  const int64_t pending = queue->Render().pending_items();
  if (auto sync = p_.sync_screens.sync()) sync->SetUploadProgress(pending);
  if (auto settings = p_.sync_screens.settings()) settings->SetPendingUploads(pending);
}

}  // namespace brendolax::intake
