// The intake of one core, put together: the media intake with its switches,
// collection filter and allowed-bucket list, the upload rules, the sync-state
// report, the stored sync folders, folder rescans and media-source switches,
// the first sync, the connection changes, the rows of vanished local files, and
// the sync and upload runs, whose bodies it sets on the core's guards. The
// facade owns one; the host hands it its view models through the screen holders.
#pragma once

#include <functional>

#include "core/app/components.h"
#include "core/app/runs.h"
#include "core/app/session.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/background_runs.h"
#include "core/intake/backup_switches.h"
#include "core/intake/bucket_reconciliation.h"
#include "core/intake/collection_filter.h"
#include "core/intake/connection_changes.h"
#include "core/intake/core_sync_steps.h"
#include "core/intake/first_sync.h"
#include "core/intake/folder_rescan.h"
#include "core/intake/local_media_removal.h"
#include "core/intake/media_intake.h"
#include "core/intake/media_sources.h"
#include "core/intake/medium_upload.h"
#include "core/intake/remote_sync_sequence.h"
#include "core/intake/service_silence.h"
#include "core/intake/sync_folders.h"
#include "core/intake/sync_screens.h"
#include "core/intake/sync_state_report.h"
#include "core/intake/sync_tasks.h"
#include "core/intake/upload_policy.h"
#include "core/intake/upload_run.h"
#include "core/intake/upload_screens.h"
#include "core/intake/upload_tasks.h"

namespace brendolax::intake {

class CoreIntake {
 public:
  // `settings_push` sends the settings during a remote sync, and
  // `refresh_settings` refreshes the settings screen after each remote sync
  // sequence. The core's pieces must outlive the intake, and its Close must
  // come first, so that no run or thread still uses them: the core's sync,
  // grid-sync and upload runs execute the intake's bodies from here on.
  CoreIntake(app::Components& components, app::Runs& runs, app::Session& session,
             CoreSyncSteps::Push settings_push, std::function<void()> refresh_settings);

  SyncScreens& screens() { return screens_; }
  FirstSyncScreens& first_sync_screens() { return first_sync_screens_; }
  UploadScreens& upload_screens() { return upload_screens_; }
  MediaIntake& intake() { return intake_; }
  LocalMediaRemoval& removal() { return removal_; }
  AllowedBuckets& buckets() { return buckets_; }
  UploadPolicy& policy() { return policy_; }
  SyncStateReport& report() { return report_; }
  RemoteSyncSequence& remote_sync() { return remote_sync_; }
  // How the latest sync, grid-sync and upload runs met a service that stopped answering.
  const ServiceSilence& silence() const { return silence_; }
  CoreSyncSteps& steps() { return steps_; }
  SyncFolders& folders() { return folders_; }
  FolderRescan& rescan() { return rescan_; }
  MediaSources& sources() { return sources_; }
  FirstSync& first_sync() { return first_sync_; }
  ConnectionChanges& connections() { return connections_; }
  BackgroundRuns& runs() { return runs_; }
  MediumUpload& medium_upload() { return medium_upload_; }
  UploadTasks& uploads() { return uploads_; }
  SyncTasks& sync() { return sync_; }

  // One medium uploaded now, outside any run, with the allowed buckets as they stand.
  base::Result<> ProcessUploadItem(const base::Context& ctx, int64_t id) {
    return medium_upload_.ProcessUploadItem(ctx, id, buckets_);
  }

 private:
  StoredBackupSwitches switches_;
  SyncScreens screens_;
  FirstSyncScreens first_sync_screens_;
  UploadScreens upload_screens_;
  BucketReconciler reconciler_;
  AllowedBuckets buckets_;
  CollectionFilter filter_;
  MediaIntake intake_;
  LocalMediaRemoval removal_;
  UploadPolicy policy_;
  SyncStateReport report_;
  CoreSyncSteps steps_;
  RemoteSyncSequence remote_sync_;
  ServiceSilence silence_;
  UploadMode mode_;
  MediumUpload medium_upload_;
  UploadRun upload_run_;
  UploadTasks uploads_;
  SyncTasks sync_;
  CoreBackgroundRuns runs_;
  SyncFolders folders_;
  FolderRescan rescan_;
  MediaSources sources_;
  FirstSync first_sync_;
  ConnectionChanges connections_;
};

}  // namespace brendolax::intake
