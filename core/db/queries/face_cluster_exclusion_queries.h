// The statements on face_cluster_exclusions: pairs of a face and a cluster (a person)
// the face must never again be put into. Neither column is a foreign key, so a pair
// outlives its face or cluster until a clearing statement removes it.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct ExcludeFaceFromClusterParams {
  int64_t face_id = 0;
  int64_t cluster_id = 0;

  auto Fields() const { return std::tie(face_id, cluster_id); }
};

// Shared with the repository, which prepares it to store a batch of pairs inside one
// transaction. Storing a pair that is there already does nothing.
inline constexpr query::Exec<ExcludeFaceFromClusterParams> kExcludeFaceFromCluster{
    "-- name: ExcludeFaceFromCluster :exec\n"
    "INSERT INTO face_cluster_exclusions(face_id, cluster_id) VALUES (?, ?)"
    " ON CONFLICT DO NOTHING\n"};

class FaceClusterExclusionQueries : protected virtual QueryArea {
 public:
  base::Result<> ExcludeFaceFromCluster(const base::Context& ctx,
                                        const ExcludeFaceFromClusterParams& arg) const;
  // The clusters excluded for the face, in no fixed order.
  base::Result<std::vector<int64_t>> GetExcludedFaceClusters(const base::Context& ctx,
                                                             int64_t face_id) const;
  base::Result<std::vector<FaceClusterExclusion>> DumpFaceClusterExclusions(
      const base::Context& ctx) const;
  // The pairs of one cluster, for every face.
  base::Result<> ClearExcludedFaceClustersForCluster(const base::Context& ctx,
                                                     int64_t cluster_id) const;
  base::Result<> ClearExcludedFaceClusters(const base::Context& ctx) const;
};

}  // namespace brendolax::db
