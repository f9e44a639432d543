// One upload run: every medium waiting for its first upload, handed to the
// upload of one medium on a pool of workers, then one remote sync.
//
// The run resets the error counts, counts the waiting media and walks them in
// pages of 100 by type (photos, live and motion photos, videos). At most five
// media are processed at once, and at most one video (two with more than four
// workers), whatever the worker count. A full storage quota stops the
// submission of further media and leaves them queued; a failure counts against
// its medium, unless the run was stopped.
//
// An uploaded medium's indexing runs on a pool of its own, a worker for every
// four processors the process may use, so that its upload slot takes the next
// medium meanwhile; the run waits for both pools before its closing remote
// sync, which sends the labels the indexing made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/left_media.h"
#include "core/intake/medium_upload.h"
#include "core/intake/remote_sync_sequence.h"
#include "core/intake/service_silence.h"
#include "core/intake/sync_screens.h"
#include "core/intake/sync_state_report.h"
#include "core/intake/upload_policy.h"
#include "core/intake/upload_screens.h"
#include "core/platform/local_media_gone.h"
#include "core/upload/upload_service.h"
#include "core/worker/worker_pool.h"

namespace brendolax::intake {

inline constexpr int kUploadSlots = 5;
inline constexpr int64_t kUploadPageSize = 100;
inline constexpr int64_t kUploadErrorLimit = 3;
inline constexpr std::string_view kFastUploads = "fast";
inline constexpr std::string_view kDefaultUploads = "default";

// The smallest worker count of a run.
int RunWorkerCount(int workers);
// The video slots of a run with that many workers.
int VideoSlots(int workers);
// The workers that index uploaded media, for that many usable processors.
int IndexWorkers(int processors);

// "default" or "fast", the latter from a fast start to the end of its run.
class UploadMode {
 public:
  void Set(std::string_view mode) {
    std::unique_lock lock(mu_);
    mode_ = mode;
  }
  std::string Current() const {
    std::shared_lock lock(mu_);
    return mode_;
  }

 private:
  mutable std::shared_mutex mu_;
  std::string mode_;
};

// What an upload run works with.
struct UploadRunServices {
  std::shared_ptr<db::Repo> repo;
  MediumUploader& uploader;
  UploadPolicy& policy;
  AllowedBuckets& buckets;
  RemoteSyncSequence& sequence;
  // Ends a run whose service stopped answering.
  ServiceSilence& silence;
  SyncStateReport& report;
  app::ObserverHub& hub;
  const SyncScreens& sync_screens;
  const UploadScreens& upload_screens;
  upload::UploadService& uploads;
  crash::CrashHandler& crash;
  UploadMode& mode;
  // The host's worker count, read once when the core was built.
  int worker_count = 2;
  // Runs last on every way out (the core's recovery of a rejected login); may
  // be empty.
  std::function<void()> after_run;
  base::Logger logger;
};

class UploadRun {
 public:
  // Every reference must outlive the run.
  explicit UploadRun(UploadRunServices services) : p_(std::move(services)) {}

  // The body of the upload task, on its thread, with the task's context.
  void ProcessUploadItems(const base::Context& ctx);
  // The next run tries again what ended runs left.
  void ForgetFailures() { left_.Forget(); }

 private:
  void Process(const base::Context& ctx);
  struct Page {
    int64_t fetched = 0;
    int64_t last_submitted = 0;
  };
  struct Shared;
  struct Pass;

  // The waiting media, walked and submitted; false when they cannot be counted
  // (the run then ends without its closing sync).
  bool SubmitAll(const base::Context& ctx, int workers, std::string_view mode);
  base::Result<Page> ProcessUploadItems(const base::Context& ctx, int64_t type, int64_t cursor,
                                        bool first_page, Pass& pass);
  void ProcessItem(const base::Context& ctx, const db::Medium& row,
                   const std::vector<std::string>& allowed, const std::string& backup_mode,
                   Shared& shared, const FollowUp& follow_up);
  // Hands the work to the pool, or runs it here once the pool no longer takes any.
  void FollowUpOn(worker::WorkerPool& pool, const base::Context& ctx, worker::Task work);
  void ItemFailed(const base::Context& ctx, const db::Medium& row, const base::Error& err);
  void OutOfReach(const base::Context& ctx, const db::Medium& row,
                  const platform::WatchedFolderUnavailable& folder, const base::Error& err,
                  Shared& shared);
  void ReportPending();
  void OnSyncError(const base::Error& err) { p_.sequence.OnSyncError(err); }

  UploadRunServices p_;
  LeftMedia left_;
};

}  // namespace brendolax::intake
