// The pictures of persons: set by the user, chosen for the clusters a run founds, and
// chosen anew when the medium a picture lies on is removed or hidden.
#include "core/base/format.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/thumbnail_choice.h"

namespace brendolax::face {

// Serves both the user's choice and the automatic one. The row is written before the picture is
// cut, so a failed or cancelled cut leaves the new picture in place and still returns success; a
// loop over clusters notices the cancellation only at a later call.
base::Result<> ClusterService::SetThumbnail(const base::Context& ctx, int64_t cluster_id,
                                            int64_t face_id) {
  if (face_id == 0) return base::Error("faceId cannot be 0");
  if (auto set = repo_.SetFaceClusterThumbnail(ctx, face_id, cluster_id, true); !set) {
    return base::Errorf("could not set cluster thumbnail: %w", set.error());
  }
  logger_.Debug("set cluster thumbnail", "clusterId", cluster_id, "faceId", face_id);
  // Cut and cached now, so that the person list shows it at once.
  if (auto cached = thumbnails_.GetFaceThumbnailPath(ctx, face_id, kLargeRepresentation); !cached) {
    logger_.Warn("failed to pre-cache thumbnail for cluster", "clusterId", cluster_id, "faceId",
                 face_id, "err", cached.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::FindAndSetThumbnailMedia(const base::Context& ctx,
                                                        std::span<const FaceDetection> faces,
                                                        int64_t cluster_id,
                                                        int64_t leave_out_media) {
  const int64_t best = ChooseThumbnailFace(faces, leave_out_media);
  // No eligible face counts as success and writes nothing, so a cluster keeps whatever picture it
  // has.
  if (best <= 0) return base::Ok();
  return SetThumbnail(ctx, cluster_id, best);
}

base::Result<> ClusterService::SetThumbnailMedia(const base::Context& ctx,
                                                 std::span<const Cluster> clusters) {
  for (const Cluster& cluster : clusters) {
    // Extended clusters are passed over so that a picture already set, perhaps by the user, is not
    // replaced. An id of 0 means the cluster was not saved and has no row to update.
    if (!cluster.is_new || cluster.id == 0) continue;
    BX_TRY(FindAndSetThumbnailMedia(ctx, cluster.faces, cluster.id, 0));
  }
  return base::Ok();
}

base::Result<> ClusterService::FindAndSetNewThumbnailForCluster(const base::Context& ctx,
                                                                int64_t cluster_id,
                                                                int64_t leave_out_media) {
  // Two layers to check: the outer result fails when the query does, the inner one is empty when
  // no such cluster exists.
  auto row = repo_.FindClusterById(ctx, cluster_id);
  if (!row) return base::Errorf("could not find cluster: %w", row.error());
  if (!*row) return base::Errorf("cluster with ID %d not found", cluster_id);
  auto rows = repo_.GetFacesForCluster(ctx, cluster_id);
  if (!rows) return base::Errorf("could not get faces for cluster: %w", rows.error());
  // A cluster whose faces all lie on hidden media ends here with an error. One that has faces, but
  // only on the medium left out, passes on and keeps its picture.
  if (rows->empty()) return base::Errorf("no faces found for cluster %d", cluster_id);
  std::vector<FaceDetection> faces;
  faces.reserve(rows->size());
  for (const db::FaceEmbedding& r : *rows) faces.push_back(FromFaceEmbedding(r));
  // With no eligible face the old picture stays.
  if (auto set = FindAndSetThumbnailMedia(ctx, faces, cluster_id, leave_out_media); !set) {
    return base::Errorf("could not set thumbnail media for cluster: %w", set.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::ResetThumbnailsForClustersWithMediumAsThumbnail(
    const base::Context& ctx, int64_t media_id) {
  auto clusters = repo_.GetClustersWhereMediumIsThumbnail(ctx, media_id);
  if (!clusters) {
    return base::Errorf("could not get clusters where medium is thumbnail: %w", clusters.error());
  }
  // The first failure ends the loop: clusters done before it keep their new pictures, later ones
  // keep the old. With clusters 1 and 3 and a failure at 1, cluster 3 is never tried.
  for (const int64_t cluster_id : *clusters) {
    if (auto reset = FindAndSetNewThumbnailForCluster(ctx, cluster_id, media_id); !reset) {
      // Wrapping with %w keeps the cause visible, which the check for cancellation in
      // StartThumbnailReset relies on.
      return base::Errorf("could not reset thumbnail for cluster %d: %w", cluster_id,
                          reset.error());
    }
    logger_.Info("reset thumbnail for cluster", "clusterId", cluster_id, "mediumId", media_id);
  }
  return base::Ok();
}

// Returns without the outcome, so failures can only be logged. The task uses the group's context,
// which Close cancels, and may hold `this` because the group is joined before the other members
// go. The affected clusters are looked up when the task runs, not when the event arrives.
void ClusterService::StartThumbnailReset(int64_t media_id) {
  // A closed service starts nothing: the reset would outlive what it uses.
  tasks_.Go([this, media_id](const base::Context& ctx) {
    auto reset = ResetThumbnailsForClustersWithMediumAsThumbnail(ctx, media_id);
    // Cancelled by Close: no failure.
    if (!reset && !reset.error().Is(base::ErrCanceled())) {
      logger_.Error("could not reset thumbnails for clusters with medium as thumbnail", "err",
                    reset.error(), "mediumId", media_id);
    }
  });
}

// Showing a medium again does not bring back a picture that hiding it replaced.
void ClusterService::MediaHideChanged(int64_t media_id, bool hidden) {
  if (hidden) StartThumbnailReset(media_id);
}

void ClusterService::MediaRemoved(int64_t media_id) { StartThumbnailReset(media_id); }

}  // namespace brendolax::face
