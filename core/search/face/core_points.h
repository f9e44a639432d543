// The core points of clusters made before core flags were kept (or received from the
// service): the extension places new faces beside the core points of stored clusters, so
// those clusters need them computed from the faces they hold now.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo.h"
#include "core/search/face/clustering_types.h"

namespace brendolax::face {

// Every face of a pending cluster that is not yet core, not excluded and has at least
// `min_density` members of its own cluster within the bound (itself included), with that
// cluster. Members only count against each other; excluded and core faces still count
// as neighbours. Reports the members still to look at and checks the context before each
// member and every 256 comparisons.
base::Result<std::vector<db::CorePointMigration>> FindMissingCorePoints(
    const base::Context& ctx, std::span<const db::FaceEmbedding> faces,
    std::span<const int64_t> pending_clusters, const std::unordered_set<int64_t>& excluded_faces,
    int min_density, IndexObserver* observer, double threshold_squared);

}  // namespace brendolax::face
