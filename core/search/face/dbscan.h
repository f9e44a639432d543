// DBSCAN over face vectors. Two faces are neighbours when the squared distance of their
// vectors is at most the squared threshold; a face with at least `min_density` faces
// within it (itself included) is a core point; a cluster is everything reachable from a
// core point through neighbours of core points; a face reached by no core point is noise.
//
// A point belongs to the cluster that reached it first, so a border point within reach of
// two clusters goes to the one founded earlier in list order; a core flag once set stays.
#pragma once

#include <span>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/search/face/clustering_types.h"

namespace brendolax::face {

struct DBScanOptions {
  // Threads of the neighbour search; the result does not depend on it.
  int threads = 1;
  // Points each thread scans at least: below about a thousand, sharing one point's scan
  // costs more than it saves.
  size_t min_points_per_thread = 1024;
  // Whether the neighbour search may use the processor's vector instructions; the
  // result does not depend on it either.
  bool allow_simd = true;
};

using PointCluster = std::vector<FaceDetection*>;

// The clusters in the order they were founded, each its seed first and then the points
// in the order they were reached. Core flags are set on the points themselves. Every
// vector must have kEmbeddingLength values. Checks the context before each point of the
// main loop and returns its error unchanged; `observer` may be null.
base::Result<std::vector<PointCluster>> DBScanCluster(const base::Context& ctx, int min_density,
                                                      std::span<FaceDetection* const> points,
                                                      IndexObserver* observer,
                                                      double threshold_squared,
                                                      const DBScanOptions& options = {});

}  // namespace brendolax::face
