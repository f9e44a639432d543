/*
 * Decides what a clustering run does and which parameters it uses. The parameters live in an
 * immutable builder that is replaced as a whole: PutInForce swaps it and Builder hands it out. Two
 * locks split the work: run_mu_ is held for a whole run or parameter change, builder_mu_ just
 * while the pointer is copied or swapped. RunClustering chooses between a full build and a
 * migration followed by an extension, by the number of clusters in the store.
 */
#include "core/search/face/cluster_service.h"

#include <algorithm>
#include <limits>

#include "core/base/format.h"
#include "core/search/face/cluster_params.h"

namespace brendolax::face {

namespace {

constexpr std::string_view kDebugFlag = "face_debug";

// Clamps instead of wrapping: a stored 3000000000 becomes 2147483647, not a negative density.
int ToInt(int64_t n) {
  return static_cast<int>(
      std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ClusterService::ClusterService(db::Repo& repo, ThumbnailProvider& thumbnails,
                               platform::Platform& platform, base::Logger logger,
                               const i18n::Translations& translations, base::Clock& clock)
    : repo_(repo),
      thumbnails_(thumbnails),
      platform_(platform),
      logger_(std::move(logger)),
      translations_(translations),
      clock_(clock) {
  // The full build's neighbour search may use every worker; its result is the same.
  dbscan_options_.threads = std::max(1, platform_.GetWorkerCount().value_or(1));
  const base::Context ctx;
  // The parameters for a single face until a run knows how many there are.
  int min_density = DefaultMinDensity(1);
  // For one face this gives 0.598 + 1 / (0 + 5) = 0.798, with a density of 2.
  double threshold = DynamicThreshold(1);
  // One stored setting is enough to turn the dynamic parameters off; the other then keeps its
  // value for a single face.
  if (const auto stored = repo_.GetSettingInt(ctx, kMinDensitySetting)) {
    min_density = ToInt(*stored);
    params_overridden_ = true;
  }
  if (const auto stored = repo_.GetSettingFloat(ctx, kThresholdSetting)) {
    threshold = *stored;
    params_overridden_ = true;
  }
  // Must follow the setting of dbscan_options_.threads, as the builder takes the options when it
  // is made.
  PutInForce(min_density, threshold);
  debug_mode_ = repo_.IsFeatureEnabled(ctx, kDebugFlag);
}

ClusterService::~ClusterService() { Close(); }

void ClusterService::Close() { tasks_.Close(); }

// The returned pointer shares ownership, so a caller can go on using its builder after another one
// is put in force.
std::shared_ptr<const DBScanClusterBuilder> ClusterService::Builder() const {
  std::lock_guard lock(builder_mu_);
  return builder_;
}

// The builder is made before the lock is taken, which keeps the lock down to the swap of the
// pointer.
void ClusterService::PutInForce(int min_density, double threshold) {
  auto builder = std::make_shared<const DBScanClusterBuilder>(min_density, threshold, &repo_,
                                                              logger_, dbscan_options_);
  std::lock_guard lock(builder_mu_);
  builder_ = std::move(builder);
}

ClusterParams ClusterService::GetClusterParams() const {
  const auto builder = Builder();
  return {builder->min_density(), builder->threshold()};
}

// Takes the threshold first, while PutInForce takes the density first. Both are numbers that
// convert into each other, so a mix-up would still compile.
base::Result<> ClusterService::SetClusterParams(const base::Context& ctx, double threshold,
                                                int min_density) {
  // Waits for a running clustering and keeps the next one out until the reset is done, so that no
  // run mixes new parameters with old clusters.
  std::lock_guard run(run_mu_);
  if (auto stored = repo_.SetSetting(ctx, kThresholdSetting, base::Sprintf("%.6f", threshold));
      !stored) {
    return base::Errorf("could not set cluster threshold: %w", stored.error());
  }
  if (auto stored = repo_.SetSetting(ctx, kMinDensitySetting, std::to_string(min_density));
      !stored) {
    return base::Errorf("could not set cluster min density: %w", stored.error());
  }
  // The value as given, not its six-decimal text: that is what the next start reads.
  PutInForce(min_density, threshold);
  params_overridden_ = true;
  return ResetFaceClusters(ctx);
}

// Takes no run lock itself, because SetClusterParams and RebuildFaceClusters call it while holding
// run_mu_.
base::Result<> ClusterService::ResetFaceClusters(const base::Context& ctx) {
  if (auto reset = repo_.ResetFaceClusters(ctx); !reset) {
    return base::Errorf("could not reset face clusters: %w", reset.error());
  }
  return base::Ok();
}

base::Result<> ClusterService::RunClustering(const base::Context& ctx, IndexObserver* observer) {
  std::lock_guard run(run_mu_);
  auto faces = repo_.CountFaceEmbeddings(ctx);
  if (!faces) return base::Errorf("could not count face embeddings: %w", faces.error());
  // Too few faces counts as success, but the time of the last clustering is not updated.
  if (*faces < kMinFacesForClustering) {
    logger_.Info("not enough faces for clustering, skipping for now...", "count", *faces, "min",
                 kMinFacesForClustering);
    return base::Ok();
  }
  auto clusters = repo_.CountFaceClusters(ctx);
  if (!clusters) return base::Errorf("could not count face clusters: %w", clusters.error());

  // Recomputed on each run as the library grows. For 1024 faces the density is 4 and the threshold
  // 0.598 + 1 / 15, about 0.665.
  if (!params_overridden_) {
    const int min_density = DefaultMinDensity(*faces);
    const double threshold = DynamicThreshold(*faces);
    PutInForce(min_density, threshold);
    logger_.Info("using dynamic clustering parameters", "countFaces", *faces, "threshold",
                 threshold, "minDensity", min_density);
  }
  // Reset rows stay in the table, so a run after a reset extends over all faces.
  base::Result<> placed =
      *clusters == 0 ? BuildFaceClusters(ctx, observer) : MigrateCorePoints(ctx, observer);
  // Tests the count taken before the build, so a full build that has just inserted clusters is not
  // followed by an extension. A failed migration skips the extension too.
  if (placed && *clusters != 0) placed = ExtendClusters(ctx, observer);
  if (!placed) return base::Errorf("could not run clustering: %w", placed.error());

  // Reached only when the steps above succeeded, so the stored time is that of the last complete
  // run.
  return repo_.SetSetting(ctx, kLastClusteredSetting, clock_.Now().Local().FormatRFC3339(0));
}

base::Result<> ClusterService::RebuildFaceClusters(const base::Context& ctx,
                                                   IndexObserver* observer) {
  std::lock_guard run(run_mu_);
  BX_TRY(ResetFaceClusters(ctx));
  // Calls the full build directly: the reset leaves cluster rows in the table, and RunClustering
  // would take them as a reason to extend. The parameters are those already in force.
  return BuildFaceClusters(ctx, observer);
}

}  // namespace brendolax::face
