#include "core/facade/maintenance_area.h"

#include "core/library/media_parts.h"
#include "core/library/parts.h"

namespace brendolax::facade {

MaintenanceArea::MaintenanceArea(app::Core &core)
    : core_(core), parts_(library::PartsOf(core)),
      media_(library::MediaPartsOf(core)), requests_(parts_, media_),
      actions_(parts_), deduplication_(parts_, actions_),
      maintenance_(*core.repo(), *core.cache(), *core.api_client(),
                   core.crash_handler(), core.cache_dir(), core.logger(),
                   Services()),
      bulk_(parts_, media_, requests_),
      files_(parts_, media_, core.cache_dir(),
             [&core](const base::Context &ctx, const db::Medium &medium,
                     std::string_view rep, const std::string &target) {
               return core.thumbnails()->GetVideoRepresentationPath(
                   ctx, medium, rep, target);
             }) {}

sharing::MaintenanceServices MaintenanceArea::Services() {
  sharing::MaintenanceServices services;
  services.deduplicate = [this](const base::Context &ctx,
                                app::AsyncTaskObserver &observer) {
    return deduplication_.Deduplicate(ctx, observer);
  };
  services.cache_items = [this](const base::Context &ctx, std::string_view rep,
                                app::AsyncTaskObserver &observer) {
    requests_.CacheItems(ctx, rep, observer);
  };
  // Still to be filled from the library's index control and search samples:
  // reindex, reset_search_index, reset_face_clustering, cluster_faces,
  // reindex_label_type and invalidate_search_samples.
  return services;
}

base::Result<> MaintenanceArea::RunTask(const base::Context &ctx,
                                        std::string_view name,
                                        app::AsyncTaskObserver &observer) {
  return RunTaskCtx(ctx, name, observer);
}

base::Result<> MaintenanceArea::RunTaskCtx(const base::Context &ctx,
                                           std::string_view name,
                                           app::AsyncTaskObserver &observer) {
  return core_.Guarded(
      [&] { return maintenance_.RunTaskCtx(ctx, name, observer); });
}

base::Result<> MaintenanceArea::CacheAllReps(const base::Context &ctx,
                                             std::string_view rep,
                                             app::AsyncTaskObserver &observer) {
  return core_.Guarded([&] { return bulk_.CacheAllReps(ctx, rep, observer); });
}

base::Result<sharing::ShareableFile>
MaintenanceArea::GetShareableFile(int64_t media_id, std::string_view rep) {
  return core_.Guarded([&] { return files_.GetShareableFile(media_id, rep); });
}

} // namespace brendolax::facade
