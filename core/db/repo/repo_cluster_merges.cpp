// Changes to face clusters as a whole: merges, removals, the reset of all clustering,
// the faces a cluster must never take again, and the one-time core-point migration.
#include "core/db/repo/repo_cluster_merges.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/format.h"
#include "core/db/repo/active_cluster.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// Both parameters are plain ids and bind in the order of the placeholders: the cluster the faces
// go to first, the one they leave second. The dirty mark sends each moved face to the service.
constexpr query::Exec<int64_t, int64_t> kMoveClusterFaces{
    "-- name: MoveClusterFaces :exec\n"
    "UPDATE face_embeddings SET cluster_id = ?, dirty = 1 WHERE cluster_id = ?\n"};
// Kept until the service has heard of the merge; the time of the person's own last
// change stays, for the merge to give way to.
constexpr query::Exec<int64_t, base::Time, int64_t> kMarkClusterMerged{
    "-- name: MarkClusterMerged :exec\n"
    "UPDATE clusters SET merged_with = ?, dirty = 1, state = 2, merged_at = ? WHERE id = ?\n"};
// A person's merge, as the chain of merges from a cluster follows it.
struct ClusterLink {
  // 0 is active and 2 merged, as in kActive and kMerged below; the reset of all clusters writes 1.
  int64_t state = 0;
  std::optional<int64_t> merged_with;

  // Must keep the order of the select list in kGetClusterLink.
  auto Columns() { return std::tie(state, merged_with); }
};
constexpr query::One<ClusterLink, int64_t> kGetClusterLink{
    "-- name: GetClusterLink :one\n"
    "SELECT state, merged_with FROM clusters WHERE id = ?\n"};
// Turns the merges made here into one cluster towards another, so that no chain ends at a row
// about to be deleted. The state is checked because a reset leaves merged_with in place on rows it
// sets to state 1.
constexpr query::Exec<int64_t, int64_t> kFollowMergedCluster{
    "-- name: FollowMergedCluster :exec\n"
    "UPDATE clusters SET merged_with = ? WHERE merged_with = ? AND state = 2\n"};
// A merge here that gave way changed nothing: the person is as it was before it, with the
// time of its own last change, and goes with the push as it stands (it may hold a change
// made here that the service has not heard of).
constexpr query::Exec<int64_t> kUnmergeCluster{
    "-- name: UnmergeCluster :exec\n"
    "UPDATE clusters SET state = 0, merged_with = NULL, merged_at = NULL, dirty = 1"
    " WHERE id = ?\n"};
constexpr query::Exec<std::string, bool, base::Time, int64_t> kReviveCluster{
    "-- name: ReviveCluster :exec\n"
    "UPDATE clusters SET name = ?, hidden = ?, state = 0, merged_with = NULL, merged_at = NULL,"
    " dirty = 0, updated_at = ? WHERE id = ?\n"};
// A person merged away stays known by its service id: records other devices wrote before
// the merge name it, and what they say of it goes to the person it went into.
constexpr query::Exec<int64_t, int64_t> kRememberMerge{
    "-- name: RememberMerge :exec\n"
    "INSERT OR REPLACE INTO merged_clusters (remote_id, into_remote_id)"
    " SELECT s.remote_id, t.remote_id FROM clusters s, clusters t WHERE s.id = ? AND t.id = ?"
    " AND s.remote_id IS NOT NULL AND t.remote_id IS NOT NULL\n"};
// Takes the service ids themselves, since for a person never held here there is no row to select
// them from, as RememberMerge does.
constexpr query::Exec<std::string, std::string> kRememberServiceMerge{
    "-- name: RememberServiceMerge :exec\n"
    "INSERT OR REPLACE INTO merged_clusters (remote_id, into_remote_id) VALUES (?, ?)\n"};
// State 1 needs no name here: a chain that meets any state but these two has no living person at
// its end.
constexpr int64_t kActive = 0, kMerged = 2;
// Merges of merged clusters, followed at most this far (a longer chain is a loop).
constexpr int kMaxMergeHops = 16;
// Deletes the row alone. Faces keep its id in cluster_id, so whoever wants them elsewhere must
// move them as well.
constexpr query::Exec<int64_t> kDeleteCluster{
    "-- name: DeleteCluster :exec\n"
    "DELETE FROM clusters WHERE id = ?\n"};
// Takes every row whatever its state; a merged one changes from 2 to 1 and keeps its merged_with.
constexpr query::Exec<base::Time> kMarkAllClustersReset{
    "-- name: MarkAllClustersReset :exec\n"
    "UPDATE clusters SET state = 1, dirty = 1, updated_at = ?\n"};
// Cluster id 0 stands for no cluster.
constexpr query::Exec<> kUnclusterAllFaces{
    "-- name: UnclusterAllFaces :exec\n"
    "UPDATE face_embeddings SET cluster_id = 0, dirty = 1\n"};
constexpr query::Many<int64_t> kGetClustersPendingCorePointMigration{
    "-- name: GetClustersPendingCorePointMigration :many\n"
    "SELECT id FROM clusters WHERE state = 0 AND core_points_version < 1\n"};
// Only while the face still belongs to the cluster, is no core point yet and is
// excluded from no cluster.
constexpr query::Exec<int64_t, int64_t, int64_t> kPromoteCorePoint{
    "-- name: PromoteCorePoint :exec\n"
    "UPDATE face_embeddings SET core = 1, dirty = 1 WHERE id = ? AND cluster_id = ?"
    " AND core = 0 AND NOT EXISTS (SELECT 1 FROM face_cluster_exclusions WHERE face_id = ?)\n"};
// Takes the cluster off the list of pending migrations, which asks for versions below 1. The dirty
// mark is not touched, so the migration alone does not push the person.
constexpr query::Exec<int64_t> kMarkCorePointsMigrated{
    "-- name: MarkCorePointsMigrated :exec\n"
    "UPDATE clusters SET core_points_version = 1 WHERE id = ? AND state = 0\n"};

// Expects the caller's open transaction, so that the faces and the row of the cluster they left
// change together or not at all.
base::Result<> MoveFaces(const Ctx& ctx, const Db& tx, int64_t target, int64_t source) {
  if (auto done = kMoveClusterFaces(tx, ctx, target, source); !done) {
    return base::Errorf("failed to merge clusters: %w", done.error());
  }
  return base::Ok();
}

// One merge made here, inside the caller's transaction. The target is first resolved to the active
// cluster it stands for, the faces move there, and the source is marked as merged into that
// cluster rather than into the target as given. The source row itself stays, for the push.
base::Result<> MergeLocally(const Ctx& ctx, const Db& tx, int64_t target, int64_t source,
                            const base::Time& now) {
  // The user's target may have been merged meanwhile: the faces go where its person is.
  const int64_t person = BX_TRY(ActiveClusterOf(ctx, tx, target));
  // Happens when the target was already merged into the source: with 5 merged into 9, a merge of 9
  // into 5 resolves 5 to 9. Going on would mark 9 as merged into itself and leave its chain
  // without an active end.
  if (person == source) return base::Ok();
  BX_TRY(MoveFaces(ctx, tx, person, source));
  if (auto done = kMarkClusterMerged(tx, ctx, person, now, source); !done) {
    return base::Errorf("failed to delete source cluster after merge: %w", done.error());
  }
  return base::Ok();
}

}  // namespace

// The header declares it pure virtual; derived destructors still call this body.
RepoClusterMerges::~RepoClusterMerges() = default;

base::Result<> RepoClusterMerges::MergeClusters(const Ctx& ctx, int64_t target, int64_t source) {
  auto lock = WriteLock();
  // Read once the lock is held, so that merge times follow the order of the writes.
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) { return MergeLocally(ctx, tx, target, source, now); });
}

base::Result<> RepoClusterMerges::MergeClustersMultiple(const Ctx& ctx,
                                                        std::span<const int64_t> sources,
                                                        int64_t target) {
  auto lock = WriteLock();
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // The target is resolved anew for each source and sees the merges before it in the list. An
    // active target that is listed among its own sources is passed over by MergeLocally. The first
    // failure ends the loop and the transaction with it.
    for (int64_t source : sources) BX_TRY(MergeLocally(ctx, tx, target, source, now));
    return base::Ok();
  });
}

// Works in three steps: follow the target's merges here to an active person, undo the target's own
// merge if that person turns out to be the source, then hand over faces, merges and service id
// before the source row goes.
base::Result<> RepoClusterMerges::MergeClustersRemote(const Ctx& ctx, int64_t target,
                                                      int64_t source) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    int64_t person = target;
    // With target 5 merged here into an active 7, hop 0 reads 5 and steps to 7, and hop 1 finds 7
    // active and stops.
    for (int hop = 0;; ++hop) {
      auto link = kGetClusterLink(tx, ctx, person);
      // A missing row is let through to the check below, which reports it as a cluster that no
      // longer exists; other errors are returned as they came.
      if (!link && !link.error().Is(ErrNoRows())) return std::move(link).error();
      if (link && link->state == kActive) break;
      // Up to 16 links are followed. If the row reached by the sixteenth is still merged, the
      // chain counts as a loop and the merge fails, naming the target the caller gave.
      if (!link || link->state != kMerged || !link->merged_with || hop == kMaxMergeHops) {
        return base::Errorf("cluster %d no longer exists", target);
      }
      person = *link->merged_with;
    }
    // Target 5 was merged here into 7 and the service now reports 7 merged into 5. Without this
    // branch the faces of 7 would be moved to 7 itself and its row deleted under them. The target
    // has to stand again before the links are turned below, or it would end up merged into itself.
    // In a longer chain, 5 into 6 into 7, cluster 6 is then turned towards 5.
    if (person == source) {
      BX_TRY(kUnmergeCluster(tx, ctx, target));
      person = target;
    }
    BX_TRY(MoveFaces(ctx, tx, person, source));
    BX_TRY(kFollowMergedCluster(tx, ctx, person, source));
    // Must come before the deletion, as it reads both service ids from the rows. It names the
    // target and not the person found by the walk, because that is the merge the service made. If
    // either row has no service id, nothing is recorded.
    BX_TRY(kRememberMerge(tx, ctx, source, target));
    if (auto done = kDeleteCluster(tx, ctx, source); !done) {
      return base::Errorf("failed to delete source cluster after merge: %w", done.error());
    }
    return base::Ok();
  });
}

base::Result<> RepoClusterMerges::ReviveCluster(const Ctx& ctx, int64_t id, const std::string& name,
                                                bool hidden, const base::Time& updated_at) {
  auto lock = WriteLock();
  return kReviveCluster(q_, ctx, name, hidden, updated_at, id);
}

// Unlike RemoveClusters, this follows no merge and moves no faces, but clears the exclusions that
// name the cluster.
base::Result<> RepoClusterMerges::RemoveCluster(const Ctx& ctx, int64_t id) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    if (auto done = kDeleteCluster(tx, ctx, id); !done) {
      return base::Errorf("failed to delete cluster: %w", done.error());
    }
    if (auto done = tx.ClearExcludedFaceClustersForCluster(ctx, id); !done) {
      return base::Errorf("failed to clear excluded face clusters for cluster %d: %w", id,
                          done.error());
    }
    return base::Ok();
  });
}

base::Result<> RepoClusterMerges::RememberServiceMerge(const Ctx& ctx, const std::string& remote_id,
                                                       const std::string& into_remote_id) {
  auto lock = WriteLock();
  return kRememberServiceMerge(q_, ctx, remote_id, into_remote_id);
}

// The end of a push. A merged row first leaves its service id and its late faces to the person it
// went into; a row in another state is simply deleted.
base::Result<> RepoClusterMerges::RemoveClusters(const Ctx& ctx, std::span<const int64_t> ids) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (int64_t id : ids) {
      auto link = kGetClusterLink(tx, ctx, id);
      // A row that is already gone is no error: both checks pass it by and the deletion matches
      // nothing.
      if (!link && !link.error().Is(ErrNoRows())) return std::move(link).error();
      if (link && link->state == kMerged && link->merged_with) {
        // Needs both rows, so it runs before the deletion. It records the direct merge and not the
        // end of the chain; FindClusterOrSurvivorByRemoteId follows further merges when it looks a
        // person up.
        BX_TRY(kRememberMerge(tx, ctx, id, *link->merged_with));
        // Faces that pulled records put into the person while its merge was on its way.
        if (const auto survivor = BX_TRY(FindActiveClusterOf(ctx, tx, *link->merged_with))) {
          BX_TRY(MoveFaces(ctx, tx, *survivor, id));
        }
      }
      if (auto done = kDeleteCluster(tx, ctx, id); !done) {
        return base::Errorf("failed to delete cluster with id %d: %w", id, done.error());
      }
    }
    return base::Ok();
  });
}

base::Result<> RepoClusterMerges::ResetFaceClusters(const Ctx& ctx) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // One time is read for the statement, so all clusters carry the same moment of the reset.
    BX_TRY(kMarkAllClustersReset(tx, ctx, clock_.Now()));
    BX_TRY(kUnclusterAllFaces(tx, ctx));
    return tx.ClearExcludedFaceClusters(ctx);
  });
}

base::Result<> RepoClusterMerges::ExcludeFaceFromCluster(const Ctx& ctx, int64_t face_id,
                                                         int64_t cluster_id) {
  return Write<&Db::ExcludeFaceFromCluster>(ctx, ExcludeFaceFromClusterParams{face_id, cluster_id});
}

base::Result<> RepoClusterMerges::ExcludeFacesFromClusterBulk(
    const Ctx& ctx, const std::map<int64_t, std::vector<int64_t>>& exclusions) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // The map gives each face its list of clusters and every pair is stored by itself. All pairs
    // share one transaction: the first that fails ends the work for all of them.
    for (const auto& [face_id, cluster_ids] : exclusions) {
      for (int64_t cluster_id : cluster_ids) {
        if (auto done = kExcludeFaceFromCluster(tx, ctx, {face_id, cluster_id}); !done) {
          return base::Errorf("failed to exclude face from cluster: %w", done.error());
        }
      }
    }
    return base::Ok();
  });
}

base::Result<std::vector<int64_t>> RepoClusterMerges::GetExcludedFaceClusters(const Ctx& ctx,
                                                                              int64_t face_id) {
  return Read<&Db::GetExcludedFaceClusters>(ctx, face_id);
}

base::Result<std::vector<FaceClusterExclusion>> RepoClusterMerges::GetAllFaceClusterExclusions(
    const Ctx& ctx) {
  return Read<&Db::DumpFaceClusterExclusions>(ctx);
}

base::Result<std::vector<int64_t>> RepoClusterMerges::GetClustersPendingCorePointMigration(
    const Ctx& ctx) {
  auto lock = ReadLock();
  auto ids = kGetClustersPendingCorePointMigration(q_, ctx);
  if (!ids) {
    return base::Errorf("failed to get clusters pending core point migration: %w", ids.error());
  }
  return ids;
}

base::Result<> RepoClusterMerges::MigrateFaceCorePoints(const Ctx& ctx,
                                                        std::span<const CorePointMigration> faces,
                                                        std::span<const int64_t> cluster_ids) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // Faces come before the marks and share their transaction: if a promotion fails, no cluster is
    // marked, and the migration can be run again from the pending list.
    for (const CorePointMigration& face : faces) {
      // The face id is given twice: first to pick the row, last to look for its exclusions. A face
      // that no longer qualifies matches no row and is passed over without an error.
      if (auto done = kPromoteCorePoint(tx, ctx, face.face_id, face.cluster_id, face.face_id);
          !done) {
        return base::Errorf("failed to promote face %d to core point: %w", face.face_id,
                            done.error());
      }
    }
    // Clusters are marked from their own list, so one without a single face to promote also leaves
    // the pending list.
    for (int64_t id : cluster_ids) {
      if (auto done = kMarkCorePointsMigrated(tx, ctx, id); !done) {
        return base::Errorf("failed to mark cluster %d core points migrated: %w", id, done.error());
      }
    }
    return base::Ok();
  });
}

}  // namespace brendolax::db
