// The three steps of a clustering run: the full build, the core-point migration of
// clusters made without core flags, and the extension over the unclustered faces.
#include <filesystem>
#include <unordered_set>

#include "core/base/format.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/core_points.h"
#include "core/search/face/debug_files.h"
#include "core/utils/process/media_module.h"

namespace brendolax::face {

namespace {

constexpr const char* kSaving = "saving clusters...";
constexpr std::string_view kDefaultName = "Unnamed";

std::vector<FaceDetection> ToFaces(const std::vector<db::FaceEmbedding>& rows) {
  std::vector<FaceDetection> faces;
  faces.reserve(rows.size());
  for (const db::FaceEmbedding& row : rows) faces.push_back(FromFaceEmbedding(row));
  return faces;
}

}  // namespace

// Only builds the path; the folder is neither created nor checked here.
base::Result<std::string> ClusterService::DebugClustersFolder() {
  auto cache = platform_.CacheDirectory();
  if (!cache) return base::Errorf("could not get cache directory: %w", cache.error());
  return *cache + "/clusters";
}

// Failures are logged and not returned, so a lost crop cannot stop a run. The folder is named
// after the cluster id, which must be set before the call.
void ClusterService::WriteDebugCrops(const base::Context& ctx, const std::string& root,
                                     const Cluster& cluster) {
  const std::string folder = base::Sprintf("%s/%d", root, cluster.id);
  if (auto written =
          BX_MEDIA(face::WriteClusterToFiles)(ctx, cluster, folder, PathsOf(thumbnails_));
      !written) {
    logger_.Error("could not write cluster to files", "err", written.error(), "clusterId",
                  cluster.id);
  }
}

// Clusters all faces of the model in memory first and writes to the store only afterwards, so an
// error or cancellation in DBSCAN leaves the store as it was. Faces that ended up in no cluster
// are not written. RunClustering and RebuildFaceClusters call this while holding run_mu_.
base::Result<> ClusterService::BuildFaceClusters(const base::Context& ctx,
                                                 IndexObserver* observer) {
  auto rows = repo_.GetAllFaceEmbeddingsForClustering(ctx, kYoloV5Model);
  if (!rows) return base::Errorf("could not get face embeddings: %w", rows.error());
  std::vector<FaceDetection> faces = ToFaces(*rows);
  auto built = Builder()->BuildCluster(ctx, faces, observer);
  if (!built) return base::Errorf("could not build clusters: %w", built.error());
  std::vector<Cluster>& clusters = *built;

  // Read once, so that the folder is cleared exactly when crops are written below.
  const bool debug = debug_mode_;
  std::string debug_root;
  if (debug) {
    debug_root = BX_TRY(DebugClustersFolder());
    std::error_code failed;
    // Removes the crops of earlier builds, whose cluster ids no longer apply. A folder that does
    // not exist is no error for remove_all. A real failure returns before the first cluster is
    // inserted.
    std::filesystem::remove_all(debug_root, failed);
    if (failed) {
      return base::Errorf("could not remove cache directory: %w", base::Error(failed.message()));
    }
  }

  const int64_t k = static_cast<int64_t>(clusters.size());
  logger_.Debug("Found clusters", "count", k);
  // Also reports zero when nothing was found, since the loop below then never runs. With three
  // clusters the reports are 3, 3, 2 and 1.
  if (observer) observer->SetPending(kSaving, k);
  const std::string name = translations_.GetTranslation(kDefaultName);
  for (int64_t i = 0; i < k; ++i) {
    if (observer) observer->SetPending(kSaving, k - i);
    Cluster& cluster = clusters[static_cast<size_t>(i)];
    auto row = repo_.InsertCluster(ctx, name);
    if (!row) return base::Errorf("could not insert cluster: %w", row.error());
    // BuildCluster leaves the id at 0. The stored one is needed from here on: to link the faces,
    // to name the crop folder and to set the thumbnails.
    cluster.id = row->id;
    for (const FaceDetection& face : cluster.faces) {
      // The flag was set by DBSCAN and copied with the face. Storing it lets a later
      // ExtendClusters tell core points from border points.
      if (auto set = repo_.SetClusterForFaceEmbedding(ctx, face.id, cluster.id, face.core_point);
          !set) {
        return base::Errorf("could not update face embedding cluster: %w", set.error());
      }
    }
    if (debug) WriteDebugCrops(ctx, debug_root, cluster);
  }
  // Every cluster of a full build is new; a missing picture does not undo the build.
  if (auto pictured = SetThumbnailMedia(ctx, clusters); !pictured) {
    logger_.Error("could not set thumbnail media for clusters", "err", pictured.error());
  }
  return base::Ok();
}

// ExtendClustering has written every placement by the time it returns; its result serves the debug
// crops and the pictures only. Unlike the full build, which logs a failure to set the pictures,
// this returns it to the caller, although the faces stay placed.
base::Result<> ClusterService::ExtendClusters(const base::Context& ctx, IndexObserver* observer) {
  auto rows = repo_.GetUnclusteredFaceEmbeddings(ctx, kYoloV5Model);
  if (!rows) return base::Errorf("could not get unclustered face embeddings: %w", rows.error());
  const std::vector<FaceDetection> faces = ToFaces(*rows);
  const std::vector<Cluster> clusters =
      BX_TRY(Builder()->ExtendClustering(ctx, faces, translations_, observer, kYoloV5Model));
  // The root folder is not cleared as in the full build, because this run returns only clusters
  // that gained faces and the others still exist.
  if (debug_mode_) {
    // The faces are placed already; only their debug crops are lost.
    const std::string root = BX_TRY(DebugClustersFolder());
    for (const Cluster& cluster : clusters) WriteDebugCrops(ctx, root, cluster);
  }
  // Only the clusters founded by this run get a picture; existing ones keep theirs.
  return SetThumbnailMedia(ctx, clusters);
}

// Has to come before ExtendClusters in a run: a border face joins only beside a clustered core
// point, so clusters without core flags could not take it in. Returns early when no cluster is
// pending, which spares loading all the faces.
base::Result<> ClusterService::MigrateCorePoints(const base::Context& ctx,
                                                 IndexObserver* observer) {
  const std::vector<int64_t> pending = BX_TRY(repo_.GetClustersPendingCorePointMigration(ctx));
  if (pending.empty()) return base::Ok();
  const std::vector<db::FaceEmbedding> faces =
      BX_TRY(repo_.GetAllFaceEmbeddingsForClustering(ctx, kYoloV5Model));
  const std::vector<db::FaceClusterExclusion> exclusions =
      BX_TRY(repo_.GetAllFaceClusterExclusions(ctx));
  // An exclusion from any cluster keeps a face from becoming a core point.
  std::unordered_set<int64_t> excluded;
  for (const db::FaceClusterExclusion& e : exclusions) excluded.insert(e.face_id);

  std::unordered_set<int64_t> with_faces;
  // Faces without a cluster go in as 0, the id that means no cluster.
  for (const db::FaceEmbedding& f : faces) with_faces.insert(f.cluster_id.value_or(0));
  std::vector<int64_t> kept;
  for (const int64_t id : pending) {
    if (with_faces.contains(id)) kept.push_back(id);
  }
  // Pending clusters without faces of the model stay pending, looked at again next run.
  if (kept.empty()) return base::Ok();

  // Density and threshold are taken from one builder, so they belong together.
  const auto builder = Builder();
  const std::vector<db::CorePointMigration> points = BX_TRY(FindMissingCorePoints(
      ctx, faces, kept, excluded, builder->min_density(), observer, builder->threshold_squared()));
  // Gets the ids in kept as well as the points, since a cluster may have been looked at without
  // yielding a point.
  BX_TRY(repo_.MigrateFaceCorePoints(ctx, points, kept));
  logger_.Info("migrated face core points", "clusters", kept.size(), "points", points.size());
  return base::Ok();
}

}  // namespace brendolax::face
