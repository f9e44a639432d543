/*
 * Turns DBSCAN results into Cluster records and, for the extension, decides one face at a time
 * where it belongs. ExtendClustering calls ExtendWithFaceDetection for each face, again for those
 * it put aside, and gathers the outcomes in a ClusterCollector. What one face learns from another
 * passes through the store: a placement is written at once, so the queries for the next face can
 * find it.
 */
#include "core/search/face/cluster_builder.h"

#include <unordered_map>

#include "core/base/format.h"

namespace brendolax::face {

namespace {

constexpr const char* kFindingClusters = "finding clusters for face...";

// The clusters of one extension, in order of first appearance.
class ClusterCollector {
 public:
  // index_ maps a cluster id to its position in clusters_. Only the first face of a cluster sets
  // the new flag: the founder comes with created true, the faces joining later with false, and the
  // cluster stays marked as new.
  void Add(const FaceDetection& face, const Placement& placed) {
    auto [it, added] = index_.emplace(placed.cluster_id, clusters_.size());
    if (added) clusters_.push_back(Cluster{{}, placed.cluster_id, placed.created});
    clusters_[it->second].faces.push_back(face);
  }
  // Leaves index_ pointing at positions that are gone, so the collector must not be used
  // afterwards.
  std::vector<Cluster> Take() { return std::move(clusters_); }

 private:
  std::vector<Cluster> clusters_;
  std::unordered_map<int64_t, size_t> index_;
};

}  // namespace

DBScanClusterBuilder::DBScanClusterBuilder(int min_density, double threshold, db::Repo* repo,
                                           base::Logger logger, DBScanOptions options)
    : min_density_(min_density),
      threshold_(threshold),
      threshold_squared_(threshold * threshold),
      repo_(repo),
      logger_(std::move(logger)),
      options_(options) {}

base::Result<std::vector<Cluster>> DBScanClusterBuilder::BuildCluster(
    const base::Context& ctx, std::span<FaceDetection> faces, IndexObserver* observer) const {
  // Pointers into the caller's span let DBSCAN set the core flags on the caller's records. The
  // copies below are made after that and so carry the flags.
  std::vector<FaceDetection*> points;
  points.reserve(faces.size());
  for (FaceDetection& f : faces) points.push_back(&f);
  const std::vector<PointCluster> found =
      BX_TRY(DBScanCluster(ctx, min_density_, points, observer, threshold_squared_, options_));
  std::vector<Cluster> clusters;
  clusters.reserve(found.size());
  for (const PointCluster& members : found) {
    Cluster c{{}, 0, true};
    c.faces.reserve(members.size());
    for (const FaceDetection* f : members) c.faces.push_back(*f);
    clusters.push_back(std::move(c));
  }
  return clusters;
}

base::Result<Placement> DBScanClusterBuilder::ExtendWithFaceDetection(
    const base::Context& ctx, const FaceDetection& face, bool deferred,
    const i18n::Translations& translations, FaceRecognizerModelType model) const {
  const auto close =
      BX_TRY(repo_->GetClosestFaces(ctx, face.id, face.embedding, threshold_, model));
  // The + 1 counts the face itself: with a density of 3, two close faces are enough.
  const bool core = static_cast<int64_t>(close.size()) + 1 >= min_density_;
  if (!core && !deferred) return Placement{true, false, 0};

  Placement placed;
  // The first match wins, so this relies on the store listing the closest faces first. A missing
  // or zero cluster id means the neighbour is unclustered.
  for (const db::FaceEmbeddingWithDistance& other : close) {
    if (other.cluster_id.value_or(0) > 0 && (core || other.is_core)) {
      placed.cluster_id = *other.cluster_id;
      break;
    }
  }
  if (placed.cluster_id == 0) {
    auto nearest =
        repo_->GetClosestFaceWithCluster(ctx, face.id, face.embedding, threshold_, model);
    if (!nearest) {
      return base::Errorf("failed to get closest faces with cluster from db: %w", nearest.error());
    }
    // Finding no clustered face is not an error, and one beyond the threshold is refused here.
    if (*nearest && (*nearest)->distance <= threshold_) {
      placed.cluster_id = (*nearest)->cluster_id.value_or(0);
    }
  }
  // A deferred border face that found nothing skips both this block and the next: it stays noise
  // and nothing is written.
  if (placed.cluster_id == 0 && core) {
    auto cluster = repo_->InsertCluster(ctx, translations.GetTranslation("Unnamed"));
    if (!cluster) return base::Errorf("could not insert cluster: %w", cluster.error());
    placed.cluster_id = cluster->id;
    placed.created = true;
  }
  // The core flag is stored with the cluster, because later faces read it as is_core when they
  // look for a neighbour to join.
  if (placed.cluster_id != 0) {
    if (auto set = repo_->SetClusterForFaceEmbedding(ctx, face.id, placed.cluster_id, core); !set) {
      return base::Errorf("could not set cluster for face embedding: %w", set.error());
    }
  }
  return placed;
}

base::Result<std::vector<Cluster>> DBScanClusterBuilder::ExtendClustering(
    const base::Context& ctx, std::span<const FaceDetection> faces,
    const i18n::Translations& translations, IndexObserver* observer,
    FaceRecognizerModelType model) const {
  if (faces.empty()) return std::vector<Cluster>{};
  logger_.Info("Continue face clustering with", "faces", faces.size());
  // Deferred faces stay counted until the second pass. With four faces of which the first is
  // deferred, the reports are 4, 4, 3, 2 and then 1.
  int64_t remaining = static_cast<int64_t>(faces.size());
  const auto report = [&] {
    if (observer) observer->SetPending(kFindingClusters, remaining);
  };
  std::vector<const FaceDetection*> later;
  ClusterCollector clusters;

  for (const FaceDetection& face : faces) {
    report();
    // Cancellation stops between faces; those placed before it keep their clusters in the store.
    if (auto err = ctx.Err()) return *err;
    auto placed = ExtendWithFaceDetection(ctx, face, false, translations, model);
    if (!placed) return base::Errorf("failed to extend with face detection: %w", placed.error());
    if (placed->deferred) {
      later.push_back(&face);
      continue;
    }
    if (placed->cluster_id > 0) clusters.Add(face, *placed);
    --remaining;
  }
  // The second pass runs to its end: its faces are few and each waits on the store only.
  for (const FaceDetection* face : later) {
    report();
    auto placed = ExtendWithFaceDetection(ctx, *face, true, translations, model);
    if (!placed) {
      return base::Errorf("failed to extend with deferred face detection: %w", placed.error());
    }
    if (placed->cluster_id != 0) clusters.Add(*face, *placed);
    --remaining;
  }
  return clusters.Take();
}

}  // namespace brendolax::face
