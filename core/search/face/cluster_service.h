// The face-cluster service: groups the stored faces into persons and keeps them.
//
// It holds the clustering parameters in force, chooses at each run between a full build
// (no cluster row at all yet) and the incremental extension, gives clusters made without
// core flags their core points first, and has the thumbnails of new clusters chosen. It
// carries the person edits (merge, rename, move or remove a face, hide, set the picture)
// and, as a media observer, chooses new thumbnails when a medium that shows one is
// removed or hidden.
//
// Runs, rebuilds and parameter changes hold one mutex of the service, so they never
// overlap: two runs at once would each found clusters for the same faces. The parameters
// are read apart from it, so the settings screen never waits for a run. Person edits run
// on the caller's thread without it; each repository call takes the repository's lock.
// The thumbnail resets that media events start belong to the service's task group and
// end at Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/platform/platform.h"
#include "core/search/face/cluster_builder.h"
#include "core/search/face/clustering_types.h"
#include "core/search/face/media_observer.h"
#include "core/search/face/thumbnail_provider.h"
#include "core/utils/run/task_group.h"

namespace brendolax::face {

// The settings of the clustering parameters, and the time of the last successful run.
inline constexpr std::string_view kMinDensitySetting = "dbScanMinDensity";
inline constexpr std::string_view kThresholdSetting = "dbScanThreshold";
inline constexpr std::string_view kLastClusteredSetting = "facesLastClustered";

// Fewer stored faces than this (of any model) are not clustered by a run.
inline constexpr int64_t kMinFacesForClustering = 10;

struct ClusterParams {
  int min_density = 0;
  double threshold = 0;
};

class ClusterService final : public MediaObserver {
 public:
  // Reads the stored parameters (either setting makes them fixed; otherwise every run
  // derives them from the number of faces) and the feature "face_debug". Everything
  // given outlives the service.
  ClusterService(db::Repo& repo, ThumbnailProvider& thumbnails, platform::Platform& platform,
                 base::Logger logger, const i18n::Translations& translations,
                 base::Clock& clock = base::SystemClock());
  ~ClusterService() override;  // Close
  ClusterService(const ClusterService&) = delete;
  ClusterService& operator=(const ClusterService&) = delete;

  // Cancels the thumbnail resets still running and waits for them; media events start
  // none afterwards.
  void Close();
  // Waits for the thumbnail resets started so far, cancelling none.
  void WaitForThumbnailResets() { tasks_.Wait(); }

  // Debug mode writes the faces of each saved cluster under "clusters" in the cache folder.
  void SetDebugMode(bool on) { debug_mode_ = on; }

  // Stores the parameters ("dbScanThreshold" with six decimals, "dbScanMinDensity"),
  // puts them in force as given and resets every cluster, so that the next run places
  // all faces anew. Each step's failure ends it; earlier steps stay done.
  base::Result<> SetClusterParams(const base::Context& ctx, double threshold, int min_density);
  ClusterParams GetClusterParams() const;

  // Places the faces: nothing below 10 stored faces; a full build into an empty clusters
  // table, else core-point migration and the extension over the unclustered faces. Writes
  // "facesLastClustered" after success. `observer` may be null.
  base::Result<> RunClustering(const base::Context& ctx, IndexObserver* observer);
  // Resets every cluster and builds anew with the parameters in force, whatever the
  // number of faces.
  base::Result<> RebuildFaceClusters(const base::Context& ctx, IndexObserver* observer);

  // ---- Person edits ----

  // Moves the source's faces to the target and marks the source merged; a cluster merged
  // into itself changes nothing.
  base::Result<> MergeClusters(const base::Context& ctx, int64_t source, int64_t target);
  // Merges the clusters into one, in one transaction: the first whose name is not the
  // default name is the target (the first id when all have it). Repeated ids count once.
  base::Result<> MergeClustersMultiple(const base::Context& ctx, std::span<const int64_t> ids);
  base::Result<> RenameClusters(const base::Context& ctx, std::string_view name,
                                int64_t cluster_id);
  // The face becomes a non-core member of the cluster; its exclusions stay.
  base::Result<> MoveFaceToCluster(const base::Context& ctx, int64_t face_id, int64_t cluster_id);
  // The face leaves the cluster and is never placed into it again by clustering.
  base::Result<> RemoveFaceFromCluster(const base::Context& ctx, int64_t face_id,
                                       int64_t cluster_id);
  base::Result<std::vector<db::FaceForMedium>> GetFacesForMedium(const base::Context& ctx,
                                                                 int64_t media_id);
  base::Result<> SetClusterHidden(const base::Context& ctx, int64_t cluster_id, bool hidden);
  // The face becomes the cluster's picture, which is cut and cached at once (a failure of
  // that only logs). The face need not belong to the cluster.
  base::Result<> SetThumbnail(const base::Context& ctx, int64_t cluster_id, int64_t face_id);

  // ---- Media events ----

  std::string Identifier() const override { return "face_cluster_service"; }
  void MediaAdded(const db::Medium&) override {}
  // Hiding a medium starts a thumbnail reset for it; showing it does nothing.
  void MediaHideChanged(int64_t media_id, bool hidden) override;
  void MediaLikeChanged(int64_t, bool) override {}
  // Starts a thumbnail reset for the medium: every cluster whose picture lies on it gets
  // a new one from its other shown faces.
  void MediaRemoved(int64_t media_id) override;
  void MediaStateUpdated(int64_t, int64_t) override {}

 private:
  std::shared_ptr<const DBScanClusterBuilder> Builder() const;
  void PutInForce(int min_density, double threshold);

  // The runs; the caller holds run_mu_.
  base::Result<> BuildFaceClusters(const base::Context& ctx, IndexObserver* observer);
  base::Result<> ExtendClusters(const base::Context& ctx, IndexObserver* observer);
  base::Result<> MigrateCorePoints(const base::Context& ctx, IndexObserver* observer);
  base::Result<> ResetFaceClusters(const base::Context& ctx);
  // The folder "clusters" of the cache folder.
  base::Result<std::string> DebugClustersFolder();
  // Writes the cluster's faces into its folder below `root`; a failure only logs.
  void WriteDebugCrops(const base::Context& ctx, const std::string& root, const Cluster& cluster);

  // ---- Thumbnails ----

  // The thumbnail of every new, saved cluster from the faces of its run.
  base::Result<> SetThumbnailMedia(const base::Context& ctx, std::span<const Cluster> clusters);
  base::Result<> FindAndSetThumbnailMedia(const base::Context& ctx,
                                          std::span<const FaceDetection> faces, int64_t cluster_id,
                                          int64_t leave_out_media);
  base::Result<> FindAndSetNewThumbnailForCluster(const base::Context& ctx, int64_t cluster_id,
                                                  int64_t leave_out_media);
  base::Result<> ResetThumbnailsForClustersWithMediumAsThumbnail(const base::Context& ctx,
                                                                 int64_t media_id);
  void StartThumbnailReset(int64_t media_id);

  db::Repo& repo_;
  ThumbnailProvider& thumbnails_;
  platform::Platform& platform_;
  base::Logger logger_;
  const i18n::Translations& translations_;
  base::Clock& clock_;
  DBScanOptions dbscan_options_;
  std::atomic<bool> debug_mode_ = false;

  std::mutex run_mu_;               // one run, rebuild or parameter change at a time
  bool params_overridden_ = false;  // guarded by run_mu_; never returns to false
  mutable std::mutex builder_mu_;   // guards builder_, replaced whole, never changed
  std::shared_ptr<const DBScanClusterBuilder> builder_;

  // Last: joined before anything its tasks use goes.
  utils::TaskGroup tasks_;
};

}  // namespace brendolax::face
