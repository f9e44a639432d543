/*
 * Groups face vectors by density. The entry function checks and packs the vectors, gives each
 * distinct name one bookkeeping slot, then offers each unvisited point in list order to the run as
 * a possible seed. A seed that is a core point founds a cluster, which a queue then grows through
 * the neighbours of further core points. Visited means a point's neighbours were searched,
 * clustered means it has an owner; noise is visited but not clustered.
 */
#include "core/search/face/dbscan.h"

#include <optional>
#include <unordered_map>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/search/face/neighbour_search.h"

namespace brendolax::face {

namespace {

constexpr const char* kFindingClusters = "finding clusters for face...";

// The bookkeeping of one run, by name: points sharing a name share one slot.
class Run {
 public:
  Run(std::span<FaceDetection* const> points, int min_density, NeighbourSearch& search,
      std::vector<size_t> slots)
      : points_(points),
        min_density_(min_density),
        search_(search),
        slots_(std::move(slots)),
        visited_(points.size()),
        clustered_(points.size()) {}

  bool Visited(size_t i) const { return visited_[slots_[i]]; }

  // Visits point `seed`; when it is a core point, grows and returns its cluster.
  std::optional<PointCluster> TryFound(size_t seed) {
    visited_[slots_[seed]] = true;
    std::vector<uint32_t> seed_neighbours;
    search_.Find(seed, seed_neighbours);
    // The search result leaves out the point itself, hence the added one: with density 4, three
    // neighbours make a core point.
    if (static_cast<int64_t>(seed_neighbours.size()) + 1 < min_density_) return std::nullopt;
    points_[seed]->SetCorePoint(true);
    // Must precede the growth: neighbours find the seed again, and an unclustered seed would be
    // joined a second time.
    clustered_[slots_[seed]] = true;
    PointCluster cluster{points_[seed]};
    Expand(cluster, std::move(seed_neighbours));
    return cluster;
  }

 private:
  // The queue serves first in, first out, and may hold a point more than once.
  void Expand(PointCluster& cluster, std::vector<uint32_t> queue) {
    std::vector<uint32_t> neighbours;
    // Walks by index because the loop body appends to the queue, which may move its storage.
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t q = queue[head];
      const size_t slot = slots_[q];
      if (visited_[slot]) {
        // A point visited earlier but still without a cluster was found not to be core, so it
        // joins as a border point and its neighbours are not followed.
        if (!clustered_[slot]) Join(cluster, q);
        continue;
      }
      visited_[slot] = true;
      search_.Find(q, neighbours);
      if (static_cast<int64_t>(neighbours.size()) + 1 >= min_density_) {
        points_[q]->SetCorePoint(true);
        for (const uint32_t r : neighbours) {
          // Only drops points that already have a cluster; one queued twice is caught by the check
          // above when its second turn comes.
          if (!clustered_[slots_[r]]) queue.push_back(r);
        }
      }
      Join(cluster, q);
    }
  }

  void Join(PointCluster& cluster, size_t q) {
    cluster.push_back(points_[q]);
    clustered_[slots_[q]] = true;
  }

  std::span<FaceDetection* const> points_;
  int64_t min_density_;
  NeighbourSearch& search_;
  std::vector<size_t> slots_;  // the first index of each point's name
  std::vector<char> visited_, clustered_;
};

}  // namespace

base::Result<std::vector<PointCluster>> DBScanCluster(const base::Context& ctx, int min_density,
                                                      std::span<FaceDetection* const> points,
                                                      IndexObserver* observer,
                                                      double threshold_squared,
                                                      const DBScanOptions& options) {
  const size_t n = points.size();
  std::vector<float> rows;
  rows.reserve(n * kEmbeddingLength);
  std::vector<int64_t> names(n);
  std::vector<size_t> slots(n);
  std::unordered_map<int64_t, size_t> first_of_name;
  for (size_t i = 0; i < n; ++i) {
    const FaceDetection& p = *points[i];
    // Checked before packing, since the table expects row i to start at i times the vector length.
    if (p.embedding.size() != kEmbeddingLength) {
      return base::Errorf("face %d has %d vector values, not %d", p.id, p.embedding.size(),
                          kEmbeddingLength);
    }
    rows.insert(rows.end(), p.embedding.begin(), p.embedding.end());
    names[i] = p.Name();
    // A repeated name keeps its first index: names 7, 9, 7 give slots 0, 1, 0.
    slots[i] = first_of_name.emplace(p.Name(), i).first->second;
  }
  const VectorTable table(rows, n, kEmbeddingLength, options.allow_simd);
  NeighbourSearch search(table, names, threshold_squared, options.threads,
                         options.min_points_per_thread);
  Run run(points, min_density, search, std::move(slots));

  const base::Logger log = base::DefaultLogger();
  log.Info("processing points", "points", n);
  if (observer) observer->SetPending(kFindingClusters, static_cast<int64_t>(n));
  std::vector<PointCluster> clusters;
  for (size_t i = 0; i < n; ++i) {
    if (observer) observer->SetPending(kFindingClusters, static_cast<int64_t>(n - i));
    // Core flags set before a cancellation stay on the caller's points, although no clusters are
    // returned.
    if (auto err = ctx.Err()) return *err;
    if (run.Visited(i)) continue;
    if (auto cluster = run.TryFound(i)) {
      clusters.push_back(std::move(*cluster));
      log.Info(base::Sprintf("Processed %d/%d", i, n));
    }
  }
  log.Info("finished processing points", "points", n);
  return clusters;
}

}  // namespace brendolax::face
