/*
 * Walks from a cluster id along merged_with until it reaches an active row. ActiveClusterOf turns
 * an empty outcome into an error; FindActiveClusterOf leaves that choice to its caller.
 */
#include "core/db/repo/active_cluster.h"

#include <optional>
#include <tuple>

#include "core/base/format.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

struct ClusterStateRow {
  int64_t state = 0;
  std::optional<int64_t> merged_with;

  auto Columns() { return std::tie(state, merged_with); }
};

constexpr query::One<ClusterStateRow, int64_t> kGetClusterState{
    "-- name: GetClusterState :one\n"
    "SELECT state, merged_with FROM clusters WHERE id = ?\n"};

constexpr int64_t kActive = 0, kMerged = 2;
// Merges of merged clusters, followed at most this far (a longer chain is a loop).
constexpr int kMaxMergeHops = 16;

}  // namespace

base::Result<int64_t> ActiveClusterOf(const base::Context& ctx, const Db& tx, int64_t cluster_id) {
  const std::optional<int64_t> active = BX_TRY(FindActiveClusterOf(ctx, tx, cluster_id));
  if (!active) return base::Errorf("cluster %d no longer exists", cluster_id);
  return *active;
}

base::Result<std::optional<int64_t>> FindActiveClusterOf(const base::Context& ctx, const Db& tx,
                                                         int64_t cluster_id) {
  int64_t id = cluster_id;
  // If 5 was merged into 8 and 8 is active, hop 0 reads 5 and moves on, and hop 1 returns 8.
  for (int hop = 0;; ++hop) {
    auto row = kGetClusterState(tx, ctx, id);
    // A missing row is an ordinary empty result; other read errors are passed on with the id that
    // failed.
    if (!row && row.error().Is(ErrNoRows())) break;
    if (!row) return base::Errorf("failed to get cluster %d: %w", id, row.error());
    if (row->state == kActive) return id;
    // Up to 16 merges are followed; a seventeenth row that is still merged ends the walk, so a
    // loop cannot hang it.
    if (row->state != kMerged || !row->merged_with || hop == kMaxMergeHops) break;
    id = *row->merged_with;
  }
  return std::nullopt;
}

}  // namespace brendolax::db
