// The faces of one model nearest to a query vector, for the density clustering of new
// faces: all neighbours within a distance, and the nearest core face of a cluster. Both
// read on the handle they are given; the repository holds its read lock around them, so
// that the pages of one search see one state of the table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/db.h"
#include "core/db/repo/face_records.h"

namespace brendolax::db {

// Candidates per nearest-neighbour statement of FindClosestFaces.
inline constexpr int64_t kClosestFacesPageSize = 200;

// Every face of `model` whose Euclidean distance to `vector` is at most `max_distance`,
// nearest first: faces with an identical vector included, the query face itself
// (`face_id`) and faces of clusters excluded for it left out. A neighbour without a
// cluster carries cluster id 0. Only where more than 4096 faces share one distance are
// the ones beyond that many left out.
base::Result<std::vector<FaceEmbeddingWithDistance>> FindClosestFaces(
    const Db& db, const base::Context& ctx, int64_t face_id, std::span<const float> vector,
    double max_distance, int64_t model);

// The nearest core face of a cluster among the 50 nearest clustered core faces of `model`
// within `max_distance`, not the query face; nothing when none of those 50 is in a
// cluster allowed for the query face. `is_core` is left false.
base::Result<std::optional<FaceEmbeddingWithDistance>> FindClosestFaceWithCluster(
    const Db& db, const base::Context& ctx, int64_t face_id, std::span<const float> vector,
    double max_distance, int64_t model);

}  // namespace brendolax::db
