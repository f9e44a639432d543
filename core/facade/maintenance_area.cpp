#include "core/facade/maintenance_area.h"

#include "core/library/media_parts.h"
#include "core/library/parts.h"

namespace brendolax::facade {

MaintenanceArea::MaintenanceArea(app::Core &core)
    : core_(core),
      parts_(library::PartsOf(core)),
      media_(library::MediaPartsOf(core)),
      requests_(parts_, media_),
      actions_(parts_),
      deduplication_(parts_, actions_),
      samples_(core.logger()),
      index_(parts_, library::IndexPartsOf(core), samples_),
      maintenance_(*core.repo(), *core.cache(), *core.api_client(), core.crash_handler(),
                   core.cache_dir(), core.logger(), Services()),
      bulk_(parts_, media_, requests_) {
  core.SetCacheSupplier(requests_.Supplier());
  library::IndexControl::InstallAsIndexTask(core, index_);
  samples_observer_ = std::make_shared<library::SearchSampleCacheObserver>(samples_);
  core.hub().RegisterGridObserver(samples_observer_);
}

// The hub is the core's and may outlive the area.
MaintenanceArea::~MaintenanceArea() { core_.hub().UnregisterGridObserver(*samples_observer_); }

sharing::MaintenanceServices MaintenanceArea::Services() {
  sharing::MaintenanceServices services;
  services.deduplicate = [this](const base::Context &ctx, app::AsyncTaskObserver &observer) {
    return deduplication_.Deduplicate(ctx, observer);
  };
  services.cache_items = [this](const base::Context &ctx, std::string_view rep,
                                app::AsyncTaskObserver &observer) {
    requests_.CacheItems(ctx, rep, observer);
  };
  services.reindex = [this](const base::Context &ctx, app::AsyncTaskObserver &observer) {
    return index_.TriggerReIndex(ctx, observer);
  };
  services.reset_search_index = [this](const base::Context &ctx) {
    return index_.ResetSearchIndex(ctx);
  };
  services.reset_face_clustering = [this](const base::Context &ctx,
                                          app::AsyncTaskObserver &observer) {
    return index_.TriggerResetFaceClustering(ctx, observer);
  };
  services.cluster_faces = [this](const base::Context &ctx, app::AsyncTaskObserver &observer) {
    return index_.TriggerFaceClustering(ctx, observer);
  };
  services.reindex_label_type = [this](const base::Context &ctx, int64_t label_type,
                                       app::AsyncTaskObserver &observer) {
    return index_.ReindexLabelType(ctx, label_type, observer);
  };
  services.invalidate_search_samples = [this](std::string_view reason) {
    samples_.Invalidate(reason);
  };
  return services;
}

base::Result<> MaintenanceArea::RunTask(const base::Context &ctx, std::string_view name,
                                        app::AsyncTaskObserver &observer) {
  return RunTaskCtx(ctx, name, observer);
}

base::Result<> MaintenanceArea::RunTaskCtx(const base::Context &ctx, std::string_view name,
                                           app::AsyncTaskObserver &observer) {
  return core_.Guarded([&] { return maintenance_.RunTaskCtx(ctx, name, observer); });
}

base::Result<> MaintenanceArea::CacheAllReps(const base::Context &ctx, std::string_view rep,
                                             app::AsyncTaskObserver &observer) {
  return core_.Guarded([&] { return bulk_.CacheAllReps(ctx, rep, observer); });
}

}  // namespace brendolax::facade
