#include "core/intake/core_sync_steps.h"

namespace brendolax::intake {

// The hub as the pull's collection observer.
class CoreSyncSteps::HubCollections final : public sync::CollectionObserver {
 public:
  explicit HubCollections(app::ObserverHub& hub) : hub_(hub) {}
  void OnCollectionCreated(int64_t id) override { hub_.OnCollectionCreated(id); }
  void OnCollectionDeleted(int64_t id) override { hub_.OnCollectionDeleted(id); }
  void OnCollectionUpdated(int64_t id) override { hub_.OnCollectionUpdated(id); }
  void OnMediaAdded(int64_t collection_id, int64_t media_id) override {
    hub_.OnMediaAdded(collection_id, media_id);
  }
  void OnMediaRemoved(int64_t collection_id, int64_t media_id) override {
    hub_.OnMediaRemoved(collection_id, media_id);
  }

 private:
  app::ObserverHub& hub_;
};

CoreSyncSteps::CoreSyncSteps(app::Core& core, Push settings_push,
                             std::function<void()> refresh_settings)
    : core_(core),
      settings_push_(std::move(settings_push)),
      refresh_settings_(std::move(refresh_settings)),
      collections_(std::make_shared<HubCollections>(core.hub())) {}

base::Result<> CoreSyncSteps::FetchAccountInfo(const base::Context& ctx) {
  BX_TRY(core_.account().FetchCurrentAccountInfo(ctx));
  return base::Ok();
}

void CoreSyncSteps::RefreshSettingsScreen() {
  if (refresh_settings_) refresh_settings_();
}

base::Result<> CoreSyncSteps::SyncSettings(const base::Context& ctx) {
  return settings_push_ ? settings_push_(ctx) : base::Ok();
}

base::Result<> CoreSyncSteps::SyncLocalChanges(const base::Context& ctx,
                                               sync::FirstSyncStages* stages, bool initial) {
  return core_.remote_sync().SyncLocalChanges(ctx, &core_.hub(), stages, initial);
}

base::Result<> CoreSyncSteps::RepairAnonymousUploads(const base::Context& ctx,
                                                     const sync::CountProgress& progress) {
  return core_.remote_sync().RepairAnonymousUploads(ctx, progress);
}

base::Result<> CoreSyncSteps::SyncRemoteChanges(const base::Context& ctx,
                                                sync::FirstSyncStages* stages) {
  BX_TRY(core_.remote_sync().SyncRemoteChanges(ctx, &core_.hub(), *collections_, stages));
  return base::Ok();
}

base::Result<> CoreSyncSteps::IndexTimeLabels(const base::Context& ctx,
                                              search::IndexObserver* observer) {
  return core_.index_service().IndexMediaItemsForType(ctx, 0, observer);
}

}  // namespace brendolax::intake
