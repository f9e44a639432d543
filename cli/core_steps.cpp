/*
 * Carries out the library steps of the commands, largely as single calls to the facade or its
 * maintenance area whose arguments and results pass through unchanged. The lookup of a watched
 * folder, the index run, the face data and the display of one medium go to the core's repository,
 * tasks and hub instead. Background work is split into a start and a wait, so a command that needs
 * the outcome has to call both, in that order.
 */
#include "cli/core_steps.h"

#include "core/base/format.h"
#include "core/utils/timing.h"

namespace brendolax::cli {

base::Result<db::SyncFolder> CoreSteps::AddSyncDirectory(const base::Context& ctx,
                                                         const std::string& path) {
  return facade_.AddSyncDirectory(ctx, path);
}

bool CoreSteps::HasSyncDirectory(const base::Context& ctx, const std::string& path) {
  // A lookup that yields no value, for whatever reason, counts as not watched.
  return core_.repo()->GetSyncDirectoryByName(ctx, path).has_value();
}

base::Result<std::vector<db::SyncFolder>> CoreSteps::GetSyncDirectories(const base::Context& ctx) {
  return facade_.GetSyncDirectories(ctx);
}

base::Result<bool> CoreSteps::RemoveSyncDirectory(const base::Context& ctx,
                                                  const std::string& path) {
  return facade_.RemoveSyncDirectory(ctx, path);
}

void CoreSteps::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  facade_.DeleteSyncDirectory(ctx, id);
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

base::Result<> CoreSteps::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  return facade_.AddLocalMediaItemWithMetaData(ctx, local_reference, date_time, media_type,
                                               collections, metadata, liked);
}

base::Result<> CoreSteps::InsertNewCollections(
    const base::Context& ctx, std::span<const sharing::LocalCollectionInfo> infos) {
  return facade_.InsertNewCollections(ctx, infos);
}

// Neither StartSync nor StartUploads is given the command's context; StartSyncBlocking is, and so
// runs under it.
void CoreSteps::StartSync() { facade_.StartSync(); }
void CoreSteps::StartSyncBlocking(const base::Context& ctx) { facade_.StartSyncBlocking(ctx); }
void CoreSteps::WaitForSync() { facade_.WaitForSync(); }
void CoreSteps::StartUploads() { facade_.StartUploads(); }
void CoreSteps::WaitForUploads() { facade_.WaitForUploads(); }

std::string CoreSteps::TaskNames() { return facade_.areas().maintenance().TaskNames(); }

base::Result<> CoreSteps::RunTaskCtx(const base::Context& ctx, std::string_view name,
                                     app::AsyncTaskObserver& observer) {
  return facade_.areas().maintenance().RunTaskCtx(ctx, name, observer);
}

base::Result<> CoreSteps::CacheAllReps(const base::Context& ctx, std::string_view rep,
                                       app::AsyncTaskObserver& observer) {
  return facade_.areas().maintenance().CacheAllReps(ctx, rep, observer);
}

base::Result<int64_t> CoreSteps::TrashAll(const base::Context& ctx) {
  return facade_.TrashAll(ctx);
}

base::Result<int64_t> CoreSteps::EmptyTrashSync(const base::Context& ctx) {
  return facade_.EmptyTrashSync(ctx);
}

void CoreSteps::RegisterIndexObserver(std::shared_ptr<app::IndexObserver> observer) {
  // Goes straight to the core's hub, the same one ClusterFaces hands to the clustering.
  core_.hub().RegisterIndexObserver(std::move(observer));
}

// Leaves the index stopped and without embeddings; nothing here starts a new run, so a caller that
// wants the faces back calls StartIndex afterwards.
base::Result<> CoreSteps::ResetFaceIndex(const base::Context& ctx) {
  return utils::MeasureDurationE(core_.logger(), "ResetFaceIndex", [&]() -> base::Result<> {
    // The cancel has to come before the clearing: in the other order a run still going could store
    // new embeddings after the old ones were removed.
    core_.task(app::Run::kIndex).Cancel();
    return core_.repo()->ClearFaceEmbeddings(ctx);
  });
}

void CoreSteps::StartIndex(const base::Context& ctx) {
  // Logged ahead of the start, so this line precedes whatever the run itself logs.
  core_.logger().Info("Started indexing task");
  core_.task(app::Run::kIndex).Start(ctx);
}

// Waits on the task under Run::kIndex, the same key that StartIndex starts and ResetFaceIndex
// cancels; the three must keep using one key to act on the same run.
void CoreSteps::WaitForIndex() { core_.task(app::Run::kIndex).Wait(); }

// Both ways of clustering get the core's hub and give back the same kind of result, so the
// handling after the choice is shared.
base::Result<> CoreSteps::ClusterFaces(const base::Context& ctx, bool reset) {
  return utils::MeasureDurationE(core_.logger(), "ClusterFaces", [&]() -> base::Result<> {
    auto clustered = reset ? core_.face_clusters().RebuildFaceClusters(ctx, &core_.hub())
                           : core_.face_clusters().RunClustering(ctx, &core_.hub());
    // The failure is logged here and still returned, so the command can report it and set its exit
    // status.
    if (!clustered)
      core_.logger().Error("Failed to cluster faces", "err", clustered.error().Message());
    return clustered;
  });
}

std::optional<std::string> CoreSteps::MediaName(int64_t id) {
  // The signature takes no context, so the lookup runs under the background one and does not end
  // with a command's own context.
  auto medium = core_.repo()->FindMediaById(base::Context::Background(), id);
  if (!medium) return std::nullopt;
  return medium->file_name;
}

std::string CoreSteps::LargeMediaUrl(int64_t id) {
  auto medium = core_.repo()->FindMediaById(base::Context::Background(), id);
  if (!medium) return "";
  // A medium without a local file gives the same empty text as a missing medium. A caller that
  // must tell the two apart can ask MediaName, which gives nothing only when the lookup finds no
  // medium.
  return medium->local_reference.value_or("");
}

}  // namespace brendolax::cli
