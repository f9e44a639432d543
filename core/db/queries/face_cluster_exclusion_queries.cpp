/*
 * Holds the SQL texts on face_cluster_exclusions as typed constants and runs each through the
 * Runner() of the query area. A method adds no logic of its own: it passes the context and the
 * arguments on and returns the statement's result.
 */
#include "core/db/queries/face_cluster_exclusion_queries.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The first type is what a row is read into, and the second is the argument bound to the
// placeholder.
constexpr query::Many<int64_t, int64_t> kGetExcludedFaceClusters{
    "-- name: GetExcludedFaceClusters :many\n"
    "SELECT cluster_id FROM face_cluster_exclusions WHERE face_id = ?\n"};
constexpr query::Many<FaceClusterExclusion> kDumpFaceClusterExclusions{
    "-- name: DumpFaceClusterExclusions :many\n"
    "SELECT face_id, cluster_id FROM face_cluster_exclusions\n"};
constexpr query::Exec<int64_t> kClearExcludedFaceClustersForCluster{
    "-- name: ClearExcludedFaceClustersForCluster :exec\n"
    "DELETE FROM face_cluster_exclusions WHERE cluster_id = ?\n"};
// There is no WHERE clause, so this empties the whole table.
constexpr query::Exec<> kClearExcludedFaceClusters{
    "-- name: ClearExcludedFaceClusters :exec\n"
    "DELETE FROM face_cluster_exclusions\n"};

}  // namespace

base::Result<> FaceClusterExclusionQueries::ExcludeFaceFromCluster(
    const Ctx& ctx, const ExcludeFaceFromClusterParams& arg) const {
  // The text is in the header. Its two placeholders take the face first and then the cluster, in
  // the order of Fields().
  return kExcludeFaceFromCluster(Runner(), ctx, arg);
}
base::Result<std::vector<int64_t>> FaceClusterExclusionQueries::GetExcludedFaceClusters(
    const Ctx& ctx, int64_t face_id) const {
  return kGetExcludedFaceClusters(Runner(), ctx, face_id);
}
base::Result<std::vector<FaceClusterExclusion>>
FaceClusterExclusionQueries::DumpFaceClusterExclusions(const Ctx& ctx) const {
  return kDumpFaceClusterExclusions(Runner(), ctx);
}
base::Result<> FaceClusterExclusionQueries::ClearExcludedFaceClustersForCluster(
    const Ctx& ctx, int64_t cluster_id) const {
  return kClearExcludedFaceClustersForCluster(Runner(), ctx, cluster_id);
}
base::Result<> FaceClusterExclusionQueries::ClearExcludedFaceClusters(const Ctx& ctx) const {
  return kClearExcludedFaceClusters(Runner(), ctx);
}

}  // namespace brendolax::db
