/*
 * Turns the library's media counts into the sync line, the settings screen and the hub's sync
 * state. An update reads the counts once and gives the same numbers to all three, CurrentSyncState
 * reads them anew, and GetSyncState reads no counts but returns what the hub holds.
 */
#include "core/intake/sync_state_report.h"

namespace brendolax::intake {

namespace {

// Absent counts and a count of zero both give "completed" with 0; 3 media not uploaded give
// {"waiting", 3}.
app::SyncState StateOf(const std::optional<db::SyncStats>& stats) {
  if (stats && stats->not_uploaded > 0) return {"waiting", stats->not_uploaded};
  return {"completed", 0};
}

}  // namespace

void SyncStateReport::UpdateSyncViewModelFromState() {
  auto read = repo_->GetSyncStats(base::Context::Background());
  const std::shared_ptr<screens::SyncViewModel> sync = screens_.sync();
  if (!read) {
    if (sync) sync->SetPhaseAndProgress("finished", 0);
    hub_.sync_state().SetValue(StateOf(std::nullopt));
    return;
  }
  const db::SyncStats& stats = *read;
  // An empty std::function throws when called, hence the test first. Without a quota the storage
  // figures are left out and just the counts are set.
  const std::optional<account::StorageQuota> quota = quota_ ? quota_() : std::nullopt;
  if (sync) sync->SetPhaseAndProgress("finished", stats.not_uploaded);
  if (const auto settings = screens_.settings()) {
    if (quota) {
      settings->SetStorageAndMediaCounts(quota->remote_storage_used,
                                         quota->remote_storage_available, stats.photos,
                                         stats.videos, stats.live_photos);
    } else {
      settings->SetMediaCounts(stats.photos, stats.videos, stats.live_photos);
    }
    settings->SetPendingUploads(stats.not_uploaded);
  }
  hub_.sync_state().SetValue(StateOf(stats));
}

app::SyncState SyncStateReport::CurrentSyncState() {
  auto stats = repo_->GetSyncStats(base::Context::Background());
  return StateOf(stats ? std::optional(*stats) : std::nullopt);
}

app::SyncState SyncStateReport::GetSyncState() {
  logger_.Debug("called GetSyncState");
  return hub_.sync_state().Value();
}

}  // namespace brendolax::intake
