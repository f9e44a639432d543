/*
 * Passes each step of a remote sync on to the core service that does the work, and leaves the
 * order of the steps to the caller. A service's failure comes back as the step's result; the
 * screen refresh has no result to give.
 */
#include "core/intake/core_sync_steps.h"

namespace brendolax::intake {

CoreSyncSteps::CoreSyncSteps(const app::Components& components, Push settings_push,
                             std::function<void()> refresh_settings)
    : components_(components),
      settings_push_(std::move(settings_push)),
      refresh_settings_(std::move(refresh_settings)),
      collections_(components.hub()) {}

base::Result<> CoreSyncSteps::FetchAccountInfo(const base::Context& ctx) {
  BX_TRY(components_.account().FetchCurrentAccountInfo(ctx));
  return base::Ok();
}

void CoreSyncSteps::RefreshSettingsScreen() {
  // Calling an empty std::function would throw, so a refresh that was not handed over is skipped.
  if (refresh_settings_) refresh_settings_();
}

base::Result<> CoreSyncSteps::SyncSettings(const base::Context& ctx) {
  // Without a push the step counts as done, so a sync is not failed by a missing settings object.
  return settings_push_ ? settings_push_(ctx) : base::Ok();
}

base::Result<> CoreSyncSteps::SyncLocalChanges(const base::Context& ctx,
                                               sync::FirstSyncStages* stages, bool initial) {
  return components_.remote_sync().SyncLocalChanges(ctx, &components_.hub(), stages, initial);
}

base::Result<> CoreSyncSteps::RepairAnonymousUploads(const base::Context& ctx,
                                                     const sync::CountProgress& progress) {
  return components_.remote_sync().RepairAnonymousUploads(ctx, progress);
}

base::Result<> CoreSyncSteps::SyncRemoteChanges(const base::Context& ctx,
                                                sync::FirstSyncStages* stages) {
  // BX_TRY returns a failure to the caller at once; on success any value is dropped and the step
  // reports only that it went well.
  BX_TRY(
      components_.remote_sync().SyncRemoteChanges(ctx, &components_.hub(), collections_, stages));
  return base::Ok();
}

base::Result<> CoreSyncSteps::IndexTimeLabels(const base::Context& ctx,
                                              search::IndexObserver* observer) {
  return components_.index_service().IndexMediaItemsForType(ctx, 0, observer);
}

}  // namespace brendolax::intake
