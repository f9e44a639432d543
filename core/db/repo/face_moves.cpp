// Repo's move of a face into a person that may have changed since the user saw it.
#include "core/base/format.h"
#include "core/db/repo/active_cluster.h"
#include "core/db/repo/face_store.h"
#include "core/db/repo/repo_cluster_merges.h"

namespace brendolax::db {

base::Result<int64_t> RepoClusterMerges::MoveFaceToActiveCluster(const base::Context& ctx,
                                                                 int64_t face_id,
                                                                 int64_t cluster_id) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<int64_t> {
    const int64_t target = BX_TRY(ActiveClusterOf(ctx, tx, cluster_id));
    BX_TRY(FaceStore(tx, logger_).SetClusterForFaceEmbedding(ctx, face_id, target, false));
    return target;
  });
}

}  // namespace brendolax::db
