/*
 * Works out which faces of the pending clusters are core points that are not yet flagged as such.
 * Faces are first grouped by cluster, then each unflagged, non-excluded face is compared with its
 * own group until enough neighbours are found. The groups hold pointers into the caller's rows,
 * and results follow the map's unspecified cluster order.
 */
#include "core/search/face/core_points.h"

#include <unordered_map>

#include "core/search/face/squared_distance.h"

namespace brendolax::face {

namespace {

constexpr const char* kMigrating = "migrating face core points...";
constexpr size_t kCancelCheckEvery = 256;

}  // namespace

base::Result<std::vector<db::CorePointMigration>> FindMissingCorePoints(
    const base::Context& ctx, std::span<const db::FaceEmbedding> faces,
    std::span<const int64_t> pending_clusters, const std::unordered_set<int64_t>& excluded_faces,
    int min_density, IndexObserver* observer, double threshold_squared) {
  if (auto err = ctx.Err()) return *err;
  const std::unordered_set<int64_t> pending(pending_clusters.begin(), pending_clusters.end());
  std::unordered_map<int64_t, std::vector<const db::FaceEmbedding*>> groups;
  int64_t remaining = 0;
  for (const db::FaceEmbedding& f : faces) {
    // A face without a cluster counts as cluster 0, so it is left out unless 0 itself is pending.
    const int64_t cluster = f.cluster_id.value_or(0);
    if (!pending.contains(cluster)) continue;
    groups[cluster].push_back(&f);
    ++remaining;
  }
  const auto report = [&] {
    if (observer) observer->SetPending(kMigrating, remaining);
  };
  report();

  std::vector<db::CorePointMigration> found;
  for (const auto& [cluster, members] : groups) {
    for (const db::FaceEmbedding* f : members) {
      --remaining;
      report();
      if (auto err = ctx.Err()) return *err;
      if (f->is_core || excluded_faces.contains(f->id)) continue;
      int count = 1;  // the face itself
      // Stops at the density: with 3, two neighbours suffice and later members are not compared.
      for (size_t j = 0; j < members.size() && count < min_density; ++j) {
        if (j % kCancelCheckEvery == 0) {
          if (auto err = ctx.Err()) return *err;
        }
        const db::FaceEmbedding* g = members[j];
        if (g != f && SquaredDistanceWithin(f->embedding, g->embedding, threshold_squared)) {
          ++count;
        }
      }
      if (count >= min_density) found.push_back({f->id, cluster});
    }
  }
  return found;
}

}  // namespace brendolax::face
