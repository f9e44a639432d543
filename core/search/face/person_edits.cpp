// The user's edits of persons. Each writes through the repository and marks what it
// changes, so that the next sync pushes it.
#include <algorithm>

#include "core/base/format.h"
#include "core/search/face/cluster_service.h"

namespace brendolax::face {

namespace {

// The ids in their order, each once.
std::vector<int64_t> Distinct(std::span<const int64_t> ids) {
  std::vector<int64_t> out;
  for (const int64_t id : ids) {
    if (std::ranges::find(out, id) == out.end()) out.push_back(id);
  }
  return out;
}

}  // namespace

base::Result<> ClusterService::MergeClusters(const base::Context& ctx, int64_t source,
                                             int64_t target) {
  // Merged into itself, the cluster would be marked merged and its person would vanish.
  if (source == target) return base::Ok();
  if (auto merged = repo_.MergeClusters(ctx, target, source); !merged) {
    return base::Errorf("could not merge clusters: %w", merged.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::MergeClustersMultiple(const base::Context& ctx,
                                                     std::span<const int64_t> ids) {
  const std::vector<int64_t> clusters = Distinct(ids);
  if (clusters.empty()) return base::Error("no clusters to merge");
  // A user's name wins over the default name, whatever the order of selection; the ids
  // after the first named cluster are not looked up.
  const std::string default_name = translations_.GetTranslation("Unnamed");
  int64_t target = clusters.front();
  for (const int64_t id : clusters) {
    auto row = repo_.FindClusterById(ctx, id);
    if (!row) return base::Errorf("could not find cluster: %w", row.error());
    if (!*row) return base::Errorf("cluster with ID %d not found", id);
    if ((*row)->name != default_name) {
      target = id;
      break;
    }
  }
  std::vector<int64_t> sources;
  for (const int64_t id : clusters) {
    if (id != target) sources.push_back(id);
  }
  if (auto merged = repo_.MergeClustersMultiple(ctx, sources, target); !merged) {
    return base::Errorf("could not merge clusters: %w", merged.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::RenameClusters(const base::Context& ctx, std::string_view name,
                                              int64_t cluster_id) {
  if (auto renamed = repo_.RenameCluster(ctx, name, cluster_id, true); !renamed) {
    return base::Errorf("could not rename clusters: %w", renamed.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::MoveFaceToCluster(const base::Context& ctx, int64_t face_id,
                                                 int64_t cluster_id) {
  // The person may have been merged or reset since the user chose it: the repository
  // looks it up in the move's own transaction, never leaving the face in a cluster that
  // no longer shows.
  if (auto moved = repo_.MoveFaceToActiveCluster(ctx, face_id, cluster_id); !moved) {
    return base::Errorf("could not set cluster for face embedding: %w", moved.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::RemoveFaceFromCluster(const base::Context& ctx, int64_t face_id,
                                                     int64_t cluster_id) {
  if (auto removed = repo_.SetClusterForFaceEmbedding(ctx, face_id, 0, false); !removed) {
    return base::Errorf("could not remove face from cluster: %w", removed.error());
  }
  // Clustering offers the face again, but never to this cluster.
  if (auto excluded = repo_.ExcludeFaceFromCluster(ctx, face_id, cluster_id); !excluded) {
    return base::Errorf("could not exclude face from cluster: %w", excluded.error());
  }
  return base::Ok();
}

base::Result<std::vector<db::FaceForMedium>> ClusterService::GetFacesForMedium(
    const base::Context& ctx, int64_t media_id) {
  auto faces = repo_.GetFacesForMedium(ctx, media_id);
  if (!faces) return base::Errorf("could not get faces for medium %d: %w", media_id, faces.error());
  return std::move(*faces);
}

base::Result<> ClusterService::SetClusterHidden(const base::Context& ctx, int64_t cluster_id,
                                                bool hidden) {
  if (auto set = repo_.SetHideCluster(ctx, cluster_id, hidden, true); !set) {
    return base::Errorf("could not hide face embedding: %w", set.error());
  }
  logger_.Debug("hid face embedding", "clusterId", cluster_id);
  return base::Ok();
}

}  // namespace brendolax::face
