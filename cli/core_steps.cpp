#include "cli/core_steps.h"

#include "core/base/format.h"
#include "core/utils/timing.h"

namespace brendolax::cli {

base::Result<db::SyncFolder> CoreSteps::AddSyncDirectory(const base::Context& ctx,
                                                         const std::string& path) {
  return facade_.AddSyncDirectory(ctx, path);
}

bool CoreSteps::HasSyncDirectory(const base::Context& ctx, const std::string& path) {
  return core_.repo()->GetSyncDirectoryByName(ctx, path).has_value();
}

base::Result<std::vector<db::SyncFolder>> CoreSteps::GetSyncDirectories(const base::Context& ctx) {
  return facade_.GetSyncDirectories(ctx);
}

base::Result<> CoreSteps::UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                      base::Time at) {
  return facade_.UpdateSyncDirectoryLastScan(ctx, id, at);
}

void CoreSteps::SetConnectionType(const std::string& type) { facade_.SetConnectionType(type); }

base::Result<> CoreSteps::ResetUploadErrors() { return facade_.ResetUploadErrors(); }

base::Result<> CoreSteps::AddLocalMediaItem(const base::Context& ctx,
                                            const std::string& local_reference,
                                            const std::string& date_time, int64_t media_type,
                                            const std::string& collection) {
  return facade_.AddLocalMediaItem(ctx, local_reference, date_time, media_type, collection);
}

void CoreSteps::StartSync() { facade_.StartSync(); }
void CoreSteps::WaitForSync() { facade_.WaitForSync(); }
void CoreSteps::StartUploads() { facade_.StartUploads(); }
void CoreSteps::WaitForUploads() { facade_.WaitForUploads(); }

void CoreSteps::RegisterIndexObserver(std::shared_ptr<app::IndexObserver> observer) {
  core_.hub().RegisterIndexObserver(std::move(observer));
}

base::Result<> CoreSteps::ResetFaceIndex(const base::Context& ctx) {
  return utils::MeasureDurationE(core_.logger(), "ResetFaceIndex", [&]() -> base::Result<> {
    core_.task(app::Run::kIndex).Cancel();
    return core_.repo()->ClearFaceEmbeddings(ctx);
  });
}

void CoreSteps::StartIndex(const base::Context& ctx) {
  core_.logger().Info("Started indexing task");
  core_.task(app::Run::kIndex).Start(ctx);
}

void CoreSteps::WaitForIndex() { core_.task(app::Run::kIndex).Wait(); }

base::Result<> CoreSteps::ClusterFaces(const base::Context& ctx, bool reset) {
  return utils::MeasureDurationE(core_.logger(), "ClusterFaces", [&]() -> base::Result<> {
    auto clustered = reset ? core_.face_clusters().RebuildFaceClusters(ctx, &core_.hub())
                           : core_.face_clusters().RunClustering(ctx, &core_.hub());
    if (!clustered)
      core_.logger().Error("Failed to cluster faces", "err", clustered.error().Message());
    return clustered;
  });
}

std::optional<std::string> CoreSteps::MediaName(int64_t id) {
  auto medium = core_.repo()->FindMediaById(base::Context::Background(), id);
  if (!medium) return std::nullopt;
  return medium->file_name;
}

std::string CoreSteps::LargeMediaUrl(int64_t id) {
  auto medium = core_.repo()->FindMediaById(base::Context::Background(), id);
  if (!medium) return "";
  return medium->local_reference.value_or("");
}

}  // namespace brendolax::cli
