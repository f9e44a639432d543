// The intake over a migrated library in a temporary folder, for the tests of
// the intake and of the areas built on it: a host of the given platform name
// ("cli", "android" or "iOS", the phones being fakes whose answers the test
// sets), the observer hub with a recording grid observer, the upload service,
// every log record kept.
//
//   testing::IntakeFixture f("android");
//   f.android().SetBuckets("Camera|||WhatsApp");
//   ASSERT_TRUE(f.intake().AddLocalMediaItem(ctx, "/a.jpg", "", 0, "Camera"));
#pragma once

#include <memory>
#include <string>

#include "core/app/observer_hub.h"
#include "core/app/testing/log_recorder.h"
#include "core/app/testing/recording_observers.h"
#include "core/base/testing/temp_folder.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/i18n/translations.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/backup_switches.h"
#include "core/intake/bucket_reconciliation.h"
#include "core/intake/collection_filter.h"
#include "core/intake/local_media_removal.h"
#include "core/intake/media_intake.h"
#include "core/intake/sync_screens.h"
#include "core/intake/testing/fake_phone_hosts.h"
#include "core/intake/upload_policy.h"
#include "core/upload/upload_service.h"

namespace brendolax::intake::testing {

class IntakeFixture {
 public:
  // Records below `log_level` are dropped, as a program run at that level drops them.
  explicit IntakeFixture(std::string platform_name = "cli",
                         base::Level log_level = base::kLevelDebug);
  ~IntakeFixture();

  db::testing::RepoFixture& library() { return repo_fixture_; }
  db::Repo& repo() { return repo_fixture_.repo(); }
  const std::shared_ptr<db::Repo>& shared_repo() const { return repo_; }
  app::testing::LogRecorder& log() { return log_; }
  app::ObserverHub& hub() { return *hub_; }
  // The hub's grid observer "grid" writes here.
  app::testing::CallLog& calls() { return calls_; }
  platform::Platform& host() { return *host_; }
  FakeAndroidHost& android() { return dynamic_cast<FakeAndroidHost&>(*host_); }
  FakeIosLibraryHost& ios() { return dynamic_cast<FakeIosLibraryHost&>(*host_); }
  SyncScreens& screens() { return screens_; }
  BucketReconciler& reconciler() { return *reconciler_; }
  AllowedBuckets& buckets() { return *buckets_; }
  CollectionFilter& filter() { return *filter_; }
  upload::UploadService& uploads() { return *uploads_; }
  MediaIntake& intake() { return *intake_; }
  LocalMediaRemoval& removal() { return *removal_; }
  UploadPolicy& policy() { return *policy_; }

  // The stored settings the switches read.
  void SetSetting(std::string_view key, std::string_view value);
  // An account, so that the library counts as logged in.
  void LogIn();

 private:
  base::testing::TempFolder folder_;
  db::testing::RepoFixture repo_fixture_;
  std::shared_ptr<db::Repo> repo_;
  app::testing::LogRecorder log_;
  std::unique_ptr<i18n::Translations> translations_;
  std::unique_ptr<crash::CrashHandler> crash_;
  std::unique_ptr<app::ObserverHub> hub_;
  app::testing::CallLog calls_;
  std::shared_ptr<platform::Platform> host_;
  StoredBackupSwitches switches_;
  SyncScreens screens_;
  std::unique_ptr<BucketReconciler> reconciler_;
  std::unique_ptr<AllowedBuckets> buckets_;
  std::unique_ptr<CollectionFilter> filter_;
  std::unique_ptr<upload::UploadService> uploads_;
  std::unique_ptr<MediaIntake> intake_;
  std::unique_ptr<LocalMediaRemoval> removal_;
  std::unique_ptr<UploadPolicy> policy_;
};

}  // namespace brendolax::intake::testing
