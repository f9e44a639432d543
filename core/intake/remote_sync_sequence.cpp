/*
 * Runs the steps of one remote sync in a fixed order on the calling thread, going on past failed
 * steps and returning early only when the context has ended. Run hands each failed step to Failed,
 * which logs it, keeps the first failure under the mutex and passes the error to OnSyncError for
 * the sync line.
 */
#include "core/intake/remote_sync_sequence.h"

#include <memory>
#include <optional>

#include "core/intake/onboarding_stages.h"

namespace brendolax::intake {

void RemoteSyncSequence::OnSyncError(const base::Error& err) {
  // A run cancelled (by close, a logout, a lost connection) has not failed.
  if (!err.Is(base::ErrCanceled())) logger_.Error(err.Message());
  // The shared_ptr held here keeps the view model alive through the call, even if the host sets
  // other screens meanwhile.
  if (const auto sync = screens_.sync()) sync->SetLastError(err);
}

std::optional<base::Error> RemoteSyncSequence::FirstFailure() const {
  std::lock_guard lock(mu_);
  return first_failure_;
}

void RemoteSyncSequence::Failed(const base::Error& err, base::Level level, std::string_view line) {
  if (!err.Is(base::ErrCanceled())) {
    // A failed step gives two log lines: this one with the step's own text and level, then the
    // bare error text at ERROR from OnSyncError.
    logger_.Log(level, line, "err", err.Message());
    std::lock_guard lock(mu_);
    // A later failure never replaces the first, and the lock ends with this block, before
    // OnSyncError calls into the screen.
    if (!first_failure_) first_failure_ = err;
  }
  OnSyncError(err);
}

void RemoteSyncSequence::Run(const base::Context& ctx, screens::OnboardingViewModel* onboarding,
                             bool initial) {
  std::optional<OnboardingStages> stages;
  if (onboarding) stages.emplace(*onboarding);
  // Points into the local optional, so steps may use it only until Run returns; null tells them
  // there is no onboarding screen.
  sync::FirstSyncStages* const stage_view = stages ? &*stages : nullptr;

  if (auto fetched = steps_.FetchAccountInfo(ctx); !fetched) {
    Failed(fetched.error(), base::kLevelWarn, "Failed to fetch current account info");
  } else {
    steps_.RefreshSettingsScreen();
  }
  if (ctx.Err()) return;

  if (auto pushed = steps_.SyncSettings(ctx); !pushed) {
    Failed(pushed.error(), base::kLevelError, "Failed to sync settings");
  }

  if (auto local = steps_.SyncLocalChanges(ctx, stage_view, initial); !local) {
    Failed(local.error(), base::kLevelError, "Failed to sync changes to remote storage");
  }
  if (ctx.Err()) return;

  if (onboarding) onboarding->SetStageInProgress(sync::kStageMedia);
  const sync::CountProgress progress = [onboarding](int64_t n) {
    if (onboarding) onboarding->SetStageCount(sync::kStageMedia, static_cast<int32_t>(n));
  };
  if (auto repaired = steps_.RepairAnonymousUploads(ctx, progress); !repaired) {
    Failed(repaired.error(), base::kLevelError, "repairAnonymousUploads");
  }
  if (ctx.Err()) return;

  if (auto pulled = steps_.SyncRemoteChanges(ctx, stage_view); !pulled) {
    Failed(pulled.error(), base::kLevelError, "syncRemoteItems");
  }
  if (ctx.Err()) return;

  std::optional<screens::OvmIndexObserver> index_observer;
  if (onboarding) index_observer.emplace(*onboarding);
  if (auto indexed = steps_.IndexTimeLabels(ctx, index_observer ? &*index_observer : nullptr);
      !indexed) {
    Failed(indexed.error(), base::kLevelError, "timeIndexing");
  }
  // Reached after a failed indexing too, so the labels stage is still closed on the screen.
  if (onboarding) onboarding->SetStageDone(sync::kStageLabels, -1);
}

}  // namespace brendolax::intake
