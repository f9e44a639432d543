/*
 * Builds the library's maintenance parts over one core and joins them with callbacks. A task name
 * goes through the guard to maintenance_, which reaches deduplication, caching, indexing and the
 * search samples through the functions that Services() fills in. The constructor also plugs the
 * cache supplier, the index task and a grid observer into the core, and the destructor takes the
 * observer out again.
 */
#include "core/facade/maintenance_area.h"

#include "core/library/library_services.h"
#include "core/library/media_services.h"

namespace brendolax::facade {

// Members are built in the order the header declares them, whatever the order here. parts_ and
// media_ must stay ahead of those that take them, samples_ ahead of index_, and requests_ ahead of
// bulk_. The callbacks from Services() hold this, so the area has to stay at one address while
// maintenance_ can call them.
MaintenanceArea::MaintenanceArea(const app::Components &components, app::Runs &runs,
                                 app::CacheQueue &cache, app::OperationGuard &guard)
    : components_(components),
      guard_(guard),
      parts_(library::LibraryServicesOf(components, runs)),
      media_(library::MediaServicesOf(components, cache)),
      requests_(parts_, media_),
      actions_(parts_),
      deduplication_(parts_, actions_),
      samples_(components.logger()),
      index_(parts_, library::IndexServicesOf(components, runs), samples_),
      maintenance_(*components.repo(), *components.cache(), *components.api_client(),
                   components.crash_handler(), components.cache_dir(), components.logger(),
                   Services()),
      bulk_(parts_, media_, requests_) {
  // Outside parties get hold of the members only from here on, when each of them is fully built.
  cache.SetCacheSupplier(requests_.Supplier());
  library::IndexControl::InstallAsIndexTask(runs, index_);
  // The area keeps its own pointer because the destructor needs the same observer to unregister
  // it.
  samples_observer_ = std::make_shared<library::SearchSampleCacheObserver>(samples_);
  components.hub().RegisterGridObserver(samples_observer_);
}

// The hub is the core's and may outlive the area.
MaintenanceArea::~MaintenanceArea() {
  // This runs before any member is destroyed, so the observer leaves the hub while samples_, which
  // it was built on, still exists.
  components_.hub().UnregisterGridObserver(*samples_observer_);
}

// Called from the initialiser list while maintenance_ is not built yet. That works because it only
// stores lambdas and calls none of them; the members they use are declared before maintenance_.
sharing::MaintenanceServices MaintenanceArea::Services() {
  sharing::MaintenanceServices services;
  services.deduplicate = [this](const base::Context &ctx, app::AsyncTaskObserver &observer) {
    return deduplication_.Deduplicate(ctx, observer);
  };
  services.cache_items = [this](const base::Context &ctx, std::string_view rep,
                                app::AsyncTaskObserver &observer) {
    // No result goes back to the task from this call; the observer is the one channel passed
    // along.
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
  // The lambda borrows the arguments by reference, and the guard's result is returned as it comes,
  // so an unknown task name reaches the caller as an error.
  return guard_.Guarded([&] { return maintenance_.RunTaskCtx(ctx, name, observer); });
}

base::Result<> MaintenanceArea::CacheAllReps(const base::Context &ctx, std::string_view rep,
                                             app::AsyncTaskObserver &observer) {
  // Takes the same guard as the named tasks but runs on bulk_, not on maintenance_.
  return guard_.Guarded([&] { return bulk_.CacheAllReps(ctx, rep, observer); });
}

}  // namespace brendolax::facade
