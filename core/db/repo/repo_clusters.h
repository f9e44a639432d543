// The face-cluster area of the repository: the persons, their edits and their faces and
// media.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

// A person with the number of distinct shown media that hold at least one of its faces.
struct ClusterWithCount {
  Cluster cluster;
  int64_t count = 0;
};

class RepoClusters : public virtual RepoCore {
 public:
  // Active clusters (state 0), in no fixed order.
  base::Result<std::vector<Cluster>> GetAllClusters(const base::Context& ctx);
  // Active clusters never pushed.
  base::Result<std::vector<Cluster>> GetNewClusters(const base::Context& ctx);
  // Pushed clusters of any state with a change to push.
  base::Result<std::vector<Cluster>> GetLocallyUpdatedClusters(const base::Context& ctx);
  // Nothing, and no error, when there is no such row; by remote id with its update time.
  base::Result<std::optional<Cluster>> FindClusterById(const base::Context& ctx, int64_t id);
  base::Result<std::optional<Cluster>> FindClusterByRemoteId(const base::Context& ctx,
                                                             std::string_view remote_id);
  // The row of the person with `remote_id`, or, for a person merged away whose row is
  // gone, the row of the person the merges took it into (of any state: a merge here not
  // sent yet is the caller's to follow). Nothing when neither is here.
  base::Result<std::optional<Cluster>> FindClusterOrSurvivorByRemoteId(const base::Context& ctx,
                                                                       std::string_view remote_id);
  // The service ids of the rows of every state.
  base::Result<std::vector<int64_t>> GetRemoteClusters(const base::Context& ctx);
  // Rows of every state.
  base::Result<int64_t> CountFaceClusters(const base::Context& ctx);
  // Active shown persons with at least one face on a shown medium, the most media first;
  // a negative limit is none.
  base::Result<std::vector<ClusterWithCount>> GetClustersWithCount(const base::Context& ctx,
                                                                   int64_t limit);
  base::Result<std::vector<ClusterWithCount>> GetClustersWithCountWhereLike(
      const base::Context& ctx, std::string_view prefix, int64_t limit);
  // A new active, dirty cluster whose faces' core flags the clustering sets itself.
  base::Result<Cluster> InsertCluster(const base::Context& ctx, std::string_view name);
  // Persons from the service, clean, in one transaction; ids are not used. Each keeps the
  // time of the service's change (the repository's clock when it has none), so that a
  // later change of the service is never taken for an older one.
  base::Result<> InsertClustersBulk(const base::Context& ctx, std::span<const Cluster> clusters);
  base::Result<> SetRemoteClusterInfo(const base::Context& ctx, std::string_view remote_id,
                                      int64_t id);
  // After a push: each cluster as the push read it turns clean unless it changed since.
  base::Result<> MarkClustersClean(const base::Context& ctx, std::span<const Cluster> pushed);
  // A person record pulled for person `read`, as the pull read the row: the row takes the
  // record's name, hidden flag and picture (0 for none), clean and with the record's time,
  // unless it changed since it was read (the user's change stays for the push). Whether
  // the record was taken.
  base::Result<bool> TakeServicePerson(const base::Context& ctx, const Cluster& read,
                                       const Cluster& service);
  // The edits store `dirty` as given: true for the user's change, false for the service's.
  base::Result<> RenameCluster(const base::Context& ctx, std::string_view name, int64_t id,
                               bool dirty);
  base::Result<> SetHideCluster(const base::Context& ctx, int64_t id, bool hidden, bool dirty);
  base::Result<> SetFaceClusterThumbnail(const base::Context& ctx, int64_t face_id, int64_t id,
                                         bool dirty);
  base::Result<> UpdateClusterThumbnailNoDirty(const base::Context& ctx, int64_t id,
                                               int64_t face_id);
  // Clusters of any state whose thumbnail face lies on the medium.
  base::Result<std::vector<int64_t>> GetClustersWhereMediumIsThumbnail(const base::Context& ctx,
                                                                       int64_t media_id);
  // The cluster's faces on shown media.
  base::Result<std::vector<FaceEmbedding>> GetFacesForCluster(const base::Context& ctx, int64_t id);
  // Shown media with a face of the cluster, newest first.
  base::Result<std::vector<Medium>> GetMediaForCluster(const base::Context& ctx, int64_t id);

 protected:
  ~RepoClusters() override = 0;
};

}  // namespace brendolax::db
