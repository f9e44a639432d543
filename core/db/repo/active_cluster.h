// The person a cluster id stands for by now. A screen shows a cluster, and the user's
// edit arrives after a merge (the user's own elsewhere, or one the service reported) or a
// reset: the edit must land where the person is, never in a row that no longer shows.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/db.h"

namespace brendolax::db {

// The active cluster: `cluster_id` itself, or the cluster it was merged into (merges of
// merged clusters followed). Fails with "cluster %d no longer exists" for a cluster reset,
// deleted or gone. Runs on the handle as given, inside the edit's transaction.
base::Result<int64_t> ActiveClusterOf(const base::Context& ctx, const Db& tx, int64_t cluster_id);
// The same, nothing for a cluster reset, deleted or gone.
base::Result<std::optional<int64_t>> FindActiveClusterOf(const base::Context& ctx, const Db& tx,
                                                         int64_t cluster_id);

}  // namespace brendolax::db
