// Repo's move of a face into a person that may have changed since the user saw it.
#include "core/base/format.h"
#include "core/db/repo/active_cluster.h"
#include "core/db/repo/face_store.h"
#include "core/db/repo/repo_cluster_merges.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

// The user's move is a change of the medium's record, which carries its faces: stamped
// like any edit of it, so that it wins over an older change of another device and loses
// to a later one.
constexpr query::Exec<base::Time, int64_t> kStampMediumOfFace{
    "-- name: StampMediumOfFace :exec\n"
    "UPDATE media SET updated_at = ?, dirty = 1 WHERE id = (SELECT media_id FROM"
    " face_embeddings WHERE id = ?) AND remote_id IS NOT NULL AND NOT from_share\n"};

}  // namespace

base::Result<int64_t> RepoClusterMerges::MoveFaceToActiveCluster(const base::Context& ctx,
                                                                 int64_t face_id,
                                                                 int64_t cluster_id) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<int64_t> {
    const int64_t target = BX_TRY(ActiveClusterOf(ctx, tx, cluster_id));
    BX_TRY(FaceStore(tx, logger_).SetClusterForFaceEmbedding(ctx, face_id, target, false));
    BX_TRY(kStampMediumOfFace(tx, ctx, clock_.Now(), face_id));
    return target;
  });
}

}  // namespace brendolax::db
