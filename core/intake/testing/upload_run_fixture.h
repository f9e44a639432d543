// The upload of one medium and the upload run over the real upload service, a
// desktop platform and the stateful fake of the service, logged in: what the
// tests of both, and the benchmark, build on. The run's remote sync is a
// recording stand-in; its host answers "wifi", and its lookups can be made to
// fail or to report another folder.
//
//   testing::UploadRunFixture f;
//   const int64_t id = f.WaitingPhoto("a.jpg");
//   ASSERT_TRUE(f.medium_upload().Upload(ctx, f.Row(id), {}, "all", {}));
//   auto run = f.MakeRun(f.medium_upload(), 8);
//   run->ProcessUploadItems(ctx);
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/observer_hub.h"
#include "core/app/testing/log_recorder.h"
#include "core/app/testing/recording_observers.h"
#include "core/crash/crash_handler.h"
#include "core/i18n/translations.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/backup_switches.h"
#include "core/intake/bucket_reconciliation.h"
#include "core/intake/medium_upload.h"
#include "core/intake/remote_sync_sequence.h"
#include "core/intake/service_silence.h"
#include "core/intake/sync_screens.h"
#include "core/intake/sync_state_report.h"
#include "core/intake/upload_policy.h"
#include "core/intake/upload_run.h"
#include "core/intake/upload_screens.h"
#include "core/platform/testing/fake_host.h"
#include "core/upload/testing/upload_fixture.h"

namespace brendolax::intake::testing {

// Item lookups go to the real platform unless the test scripts them.
class LookupHost final : public platform::testing::FakeHost {
 public:
  LookupHost(std::string dir, platform::Platform& real)
      : FakeHostOf(std::move(dir), "cli"), real_(real) {}

  // Every lookup fails with this error.
  void FailWith(std::optional<base::Error> error);
  // Every item found reports this folder.
  void ReportCollection(std::optional<std::string> collection);
  void SetConnection(std::string type);

  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string& reference) override;
  std::string GetConnectionType() override;

 private:
  platform::Platform& real_;
  std::mutex mu_;
  std::optional<base::Error> fail_;
  std::optional<std::string> collection_;
  std::string connection_ = "wifi";
};

// The remote sync's steps, counted; none fails unless the pull is scripted.
class CountingSyncSteps final : public SyncSteps {
 public:
  // What the pull does; set before any run.
  std::function<base::Result<>(const base::Context&)> on_pull;

  int runs() const { return runs_.load(); }

  base::Result<> FetchAccountInfo(const base::Context&) override;
  void RefreshSettingsScreen() override {}
  base::Result<> SyncSettings(const base::Context&) override { return base::Ok(); }
  base::Result<> SyncLocalChanges(const base::Context&, sync::FirstSyncStages*, bool) override {
    return base::Ok();
  }
  base::Result<> RepairAnonymousUploads(const base::Context&, const sync::CountProgress&) override {
    return base::Ok();
  }
  base::Result<> SyncRemoteChanges(const base::Context& ctx, sync::FirstSyncStages*) override {
    return on_pull ? on_pull(ctx) : base::Ok();
  }
  base::Result<> IndexTimeLabels(const base::Context&, search::IndexObserver*) override {
    return base::Ok();
  }

 private:
  std::atomic<int> runs_{0};
};

class UploadRunFixture {
 public:
  UploadRunFixture();
  ~UploadRunFixture();

  upload::testing::UploadFixture& uploads() { return up_; }
  db::Repo& repo() { return up_.repo(); }
  const std::shared_ptr<db::Repo>& shared_repo() const { return repo_; }
  api::testing::StatefulFake& fake() { return up_.fake(); }
  app::testing::LogRecorder& log() { return log_; }
  app::ObserverHub& hub() { return *hub_; }
  // What the hub's grid observer "grid" was told.
  app::testing::CallLog& calls() { return calls_; }
  LookupHost& host() { return *host_; }
  screens::UploadViewModel& queue() { return *queue_; }
  screens::SyncViewModel& sync_line() { return *sync_line_; }
  UploadScreens& upload_screens() { return upload_screens_; }
  SyncScreens& sync_screens() { return sync_screens_; }
  CountingSyncSteps& steps() { return steps_; }
  AllowedBuckets& buckets() { return *buckets_; }
  UploadPolicy& policy() { return *policy_; }
  RemoteSyncSequence& sequence() { return *sequence_; }
  // Over calls of its own, which no test makes: the runs meet no silent service.
  ServiceSilence& silence() { return *silence_; }
  SyncStateReport& report() { return *report_; }
  BucketReconciler& reconciler() { return *reconciler_; }
  crash::CrashHandler& crash() { return *crash_; }
  UploadMode& mode() { return mode_; }
  MediumUpload& medium_upload() { return *medium_upload_; }

  // A new upload of one medium as the host of that name would run it.
  void RebuildMediumUpload(std::string platform_name);
  // Uploaded media are indexed through here; a failing index fails them all.
  void FailIndexing() { index_fails_ = true; }
  std::vector<int64_t> Indexed();
  // While held, every indexing waits (at most a minute) until released.
  void HoldIndexing();
  void ReleaseIndexing();

  // A run over `uploader` with the host's worker count `workers`.
  std::unique_ptr<UploadRun> MakeRun(MediumUploader& uploader, int workers);

  // A small distinct JPEG in the watched folder, queued.
  int64_t WaitingPhoto(const std::string& name);
  // A queued row of the type whose file is never read.
  int64_t WaitingRow(int64_t type);
  db::Medium Row(int64_t id) { return up_.Row(id); }
  bool Exists(int64_t id) { return up_.Exists(id); }
  // The media the service has confirmed.
  size_t MediaOnService();

  // Forgets the account, and with it the library.
  void LogOut();

 private:
  upload::testing::UploadFixture up_;
  std::shared_ptr<db::Repo> repo_;
  app::testing::LogRecorder log_;
  std::unique_ptr<i18n::Translations> translations_;
  std::unique_ptr<crash::CrashHandler> crash_;
  std::unique_ptr<app::ObserverHub> hub_;
  app::testing::CallLog calls_;
  std::unique_ptr<LookupHost> host_;
  std::shared_ptr<screens::UploadViewModel> queue_;
  std::shared_ptr<screens::SyncViewModel> sync_line_;
  UploadScreens upload_screens_;
  SyncScreens sync_screens_;
  StoredBackupSwitches switches_;
  CountingSyncSteps steps_;
  std::unique_ptr<BucketReconciler> reconciler_;
  std::unique_ptr<AllowedBuckets> buckets_;
  std::unique_ptr<UploadPolicy> policy_;
  std::unique_ptr<RemoteSyncSequence> sequence_;
  api::CallOutcomes outcomes_;
  std::unique_ptr<ServiceSilence> silence_;
  std::unique_ptr<SyncStateReport> report_;
  UploadMode mode_;
  std::atomic<bool> index_fails_{false};
  std::mutex indexed_mu_;
  std::condition_variable index_released_;
  bool index_held_ = false;  // guarded by indexed_mu_
  std::vector<int64_t> indexed_;
  std::unique_ptr<MediumUpload> medium_upload_;
  int64_t next_row_ = 0;
};

}  // namespace brendolax::intake::testing
