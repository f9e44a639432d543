// The cluster-merge area of the repository: merges, removals and exclusions of face
// clusters, each write in one transaction.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

// One face to become a core point of the cluster it still belongs to.
struct CorePointMigration {
  int64_t face_id = 0;
  int64_t cluster_id = 0;
};

class RepoClusterMerges : public virtual RepoCore {
 public:
  // The source's faces move to the target and go to the service; the source stays,
  // merged and dirty, until the service has heard of it. Exclusions naming it stay. A
  // target merged meanwhile stands for the cluster it went into; one reset or gone
  // fails the merge ("cluster %d no longer exists").
  base::Result<> MergeClusters(const base::Context& ctx, int64_t target, int64_t source);
  // Every source in order, all or none.
  base::Result<> MergeClustersMultiple(const base::Context& ctx, std::span<const int64_t> sources,
                                       int64_t target);
  // A merge of `source` into `target` the service reports. The faces move to the person
  // the target stands for by now (its merges here followed), merges made here into the
  // source follow them, and the source row goes, its service id known from then on as
  // the target's (FindClusterOrSurvivorByRemoteId). When the target's merges here lead back
  // to the source (the two devices merged the two persons into each other), the merge
  // here gives way: the service keeps what it deleted, so the target stands again as it
  // was before its merge, to be pushed as it stands, and takes the source. Fails with "cluster %d
  // no longer exists" for a target reset or gone.
  base::Result<> MergeClustersRemote(const base::Context& ctx, int64_t target, int64_t source);
  // A later change of the service to a person merged or deleted here: the person
  // stands again, clean, with the service's name, hidden flag and time.
  base::Result<> ReviveCluster(const base::Context& ctx, int64_t id, const std::string& name,
                               bool hidden, const base::Time& updated_at);
  // The service deleted the person: the row and its exclusions go; faces keep the id.
  base::Result<> RemoveCluster(const base::Context& ctx, int64_t id);
  // A merge of the person with `remote_id`, which this device never held, into the one
  // with `into_remote_id`: records that name it follow the merge.
  base::Result<> RememberServiceMerge(const base::Context& ctx, const std::string& remote_id,
                                      const std::string& into_remote_id);
  // Deletions and merges the service acknowledged: the rows go. A merged person's faces
  // (those pulled records put into it while the merge was on its way) move to the person
  // it went into, and its service id stays known as that one's, as after a merge of the
  // service.
  base::Result<> RemoveClusters(const base::Context& ctx, std::span<const int64_t> ids);
  // Every cluster deleted pending the push, every face unclustered, every exclusion gone.
  base::Result<> ResetFaceClusters(const base::Context& ctx);
  // The user's move of a face into a cluster, as a non-core member marked changed, with
  // the cluster looked up in the same transaction: a cluster merged meanwhile passes the
  // face on to the active cluster it was merged into, one reset or gone refuses it
  // ("cluster %d no longer exists"). The cluster the face joined (face_moves.cpp).
  base::Result<int64_t> MoveFaceToActiveCluster(const base::Context& ctx, int64_t face_id,
                                                int64_t cluster_id);
  // A pair stored already is left alone.
  base::Result<> ExcludeFaceFromCluster(const base::Context& ctx, int64_t face_id,
                                        int64_t cluster_id);
  base::Result<> ExcludeFacesFromClusterBulk(
      const base::Context& ctx, const std::map<int64_t, std::vector<int64_t>>& exclusions);
  base::Result<std::vector<int64_t>> GetExcludedFaceClusters(const base::Context& ctx,
                                                             int64_t face_id);
  base::Result<std::vector<FaceClusterExclusion>> GetAllFaceClusterExclusions(
      const base::Context& ctx);
  // Active clusters whose faces' core flags were never computed here.
  base::Result<std::vector<int64_t>> GetClustersPendingCorePointMigration(const base::Context& ctx);
  // Promotes the faces still in their cluster, not yet core and excluded from none, then
  // marks the active clusters listed as migrated.
  base::Result<> MigrateFaceCorePoints(const base::Context& ctx,
                                       std::span<const CorePointMigration> faces,
                                       std::span<const int64_t> cluster_ids);

 protected:
  ~RepoClusterMerges() override = 0;
};

}  // namespace brendolax::db
