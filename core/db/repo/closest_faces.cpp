#include "core/db/repo/closest_faces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_set>

#include "core/base/format.h"
#include "core/db/repo/face_rows.h"
#include "core/db/sql/query_descriptor.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The largest k the vector table takes in one nearest-neighbour statement.
constexpr int64_t kKnnLimit = 4096;

struct NeighbourRow {
  FaceEmbeddingWithDistance face;
  Bytes embedding;

  auto Columns() {
    return std::tie(embedding, face.id, face.cluster_id, face.distance, face.is_core);
  }
};

struct ClusteredNeighbourRow {
  FaceEmbeddingWithDistance face;
  Bytes embedding;

  auto Columns() { return std::tie(embedding, face.id, face.cluster_id, face.distance); }
};

// The window [lower, upper] is applied by the vector table while it picks the k nearest
// rows; the query face and the exclusions are left to the caller, so that they never
// take a candidate's place. Rows come nearest first.
constexpr query::Many<NeighbourRow, Bytes, int64_t, double, double, int64_t> kClosestFacesPage{
    "-- name: GetClosestFaces :many\n"
    "SELECT embedding, id, cluster_id, distance, core FROM face_embeddings\n"
    "    WHERE embedding MATCH ?\n"
    "    AND model = ?\n"
    "    AND distance >= ?\n"
    "    AND distance <= ?\n"
    "    AND k = ?\n"
    "    ORDER BY distance;\n"};

constexpr query::Many<ClusteredNeighbourRow, Bytes, int64_t, int64_t, int64_t, double>
    kClosestFaceWithCluster{
        "-- name: GetClosestFaceWithCluster :many\n"
        "SELECT embedding, id, cluster_id, distance FROM face_embeddings\n"
        "    WHERE embedding MATCH ?\n"
        "    AND cluster_id != 0 AND cluster_id NOT IN (\n"
        "        SELECT cluster_id\n"
        "        FROM face_cluster_exclusions exc\n"
        "        WHERE exc.face_id = ?\n"
        "    )\n"
        "    AND id != ?\n"
        "    AND model = ?\n"
        "    AND distance <= ?\n"
        "    AND core = TRUE\n"
        "    AND k = 50\n"
        "    ORDER BY distance;\n"};

constexpr ReadMessages kNeighbourReads{"failed to get closest faces: %w",
                                       "failed to scan face embedding: %w",
                                       "error iterating over face embeddings: %w"};

template <class Row>
FaceEmbeddingWithDistance ToNeighbour(Row& row) {
  row.face.embedding = utils::DeserializeFloat32(row.embedding);
  return std::move(row.face);
}

// The smallest distance above `d` that the table can report (its distances are 32-bit).
double NextDistance(double d) {
  return std::nextafter(static_cast<float>(d), std::numeric_limits<float>::infinity());
}

}  // namespace

base::Result<std::vector<FaceEmbeddingWithDistance>> FindClosestFaces(const Db& db, const Ctx& ctx,
                                                                      int64_t face_id,
                                                                      std::span<const float> vector,
                                                                      double max_distance,
                                                                      int64_t model) {
  const Bytes query = sqlite_vec::SerializeFloat32(vector);
  auto excluded_list = db.GetExcludedFaceClusters(ctx, face_id);
  if (!excluded_list) return base::Errorf("failed to get closest faces: %w", excluded_list.error());
  const std::unordered_set<int64_t> excluded(excluded_list->begin(), excluded_list->end());

  // Pages overlap on the distance where the previous one ended (>=), so that ties at a
  // border are not lost; the rows seen at that distance are skipped and asked for on top
  // of a page, so that every page brings new rows while there are any.
  std::vector<FaceEmbeddingWithDistance> found;
  std::unordered_set<int64_t> seen;
  double lower = 0;
  int64_t seen_at_lower = 0;
  for (;;) {
    if (seen_at_lower >= kKnnLimit) {
      // More faces at one distance than one statement can return: go past that distance.
      lower = NextDistance(lower);
      seen_at_lower = 0;
    }
    const int64_t k = std::min(kClosestFacesPageSize + seen_at_lower, kKnnLimit);
    std::vector<FaceEmbeddingWithDistance> page =
        BX_TRY((ReadEach<NeighbourRow, FaceEmbeddingWithDistance>(
            db.QueryContext(ctx, kClosestFacesPage.text(), query, model, lower, max_distance, k),
            Wrapping(kNeighbourReads), ToNeighbour<NeighbourRow>)));
    bool progressed = false;
    for (FaceEmbeddingWithDistance& face : page) {
      if (!seen.insert(face.id).second) continue;
      progressed = true;
      if (face.distance > lower) {
        lower = face.distance;
        seen_at_lower = 0;
      }
      ++seen_at_lower;
      if (face.id == face_id) continue;
      if (face.cluster_id && excluded.contains(*face.cluster_id)) continue;
      found.push_back(std::move(face));
    }
    // A short page holds every remaining candidate.
    if (!progressed || static_cast<int64_t>(page.size()) < k) return found;
  }
}

base::Result<std::optional<FaceEmbeddingWithDistance>> FindClosestFaceWithCluster(
    const Db& db, const Ctx& ctx, int64_t face_id, std::span<const float> vector,
    double max_distance, int64_t model) {
  const Bytes query = sqlite_vec::SerializeFloat32(vector);
  std::vector<FaceEmbeddingWithDistance> nearest =
      BX_TRY((ReadEach<ClusteredNeighbourRow, FaceEmbeddingWithDistance>(
          db.QueryContext(ctx, kClosestFaceWithCluster.text(), query, face_id, face_id, model,
                          max_distance),
          Wrapping(kNeighbourReads), ToNeighbour<ClusteredNeighbourRow>)));
  if (nearest.empty()) return std::optional<FaceEmbeddingWithDistance>();
  return std::optional<FaceEmbeddingWithDistance>(std::move(nearest.front()));
}

}  // namespace brendolax::db
