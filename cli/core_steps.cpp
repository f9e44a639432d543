#include "cli/core_steps.h"

#include "core/base/format.h"
#include "core/utils/timing.h"

namespace brendolax::cli {

base::Result<db::SyncFolder> CoreSteps::AddSyncDirectory(const base::Context& ctx,
                                                         const std::string& path) {
  auto added = core_.repo()->AddSyncDirectory(ctx, path, true);
  if (!added) {
    core_.logger().Error("Error trying to add new directory", "err", added.error().Message(),
                         "path", path);
  }
  return added;
}

bool CoreSteps::HasSyncDirectory(const base::Context& ctx, const std::string& path) {
  return core_.repo()->GetSyncDirectoryByName(ctx, path).has_value();
}

base::Result<std::vector<db::SyncFolder>> CoreSteps::GetSyncDirectories(const base::Context& ctx) {
  auto folders = core_.repo()->GetSyncDirectories(ctx);
  if (!folders)
    core_.logger().Error("Error retrieving the synced dirs", "err", folders.error().Message());
  return folders;
}

base::Result<> CoreSteps::UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                      base::Time at) {
  auto stored = core_.repo()->SetSyncDirectoryLastScan(ctx, id, at);
  if (!stored)
    core_.logger().Error("Error trying to update last scan", "err", stored.error().Message());
  return stored;
}

void CoreSteps::SetConnectionType(const std::string& type) { core_.set_last_connection_type(type); }

base::Result<> CoreSteps::ResetUploadErrors(const base::Context& ctx) {
  return core_.repo()->ResetUploadErrors(ctx);
}

base::Result<> CoreSteps::AddLocalMediaItem(const base::Context&,
                                            const std::string& local_reference, const std::string&,
                                            int64_t, const std::string&) {
  return base::Errorf("cannot add %q: %s", local_reference, kNoMediaIntake);
}

void CoreSteps::StartSync() { core_.task(app::Run::kSync).Start(core_.background()); }
void CoreSteps::WaitForSync() { core_.task(app::Run::kSync).Wait(); }
void CoreSteps::StartUploads() { core_.task(app::Run::kUpload).Start(core_.background()); }
void CoreSteps::WaitForUploads() { core_.task(app::Run::kUpload).Wait(); }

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
