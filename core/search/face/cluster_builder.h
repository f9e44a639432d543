// The two ways of grouping faces into persons with one set of parameters: the full build
// (DBSCAN in memory over a list of faces) and the incremental extension (faces not yet
// clustered placed one at a time through the store's nearest-neighbour queries, using the
// core flags stored with clustered faces, each result written to the store as it goes).
//
// A builder never changes; new parameters get a new builder. Both ways run on the
// caller's thread and take no lock of their own: two runs over the same faces at once
// would each found clusters for them, so callers never overlap them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/search/face/clustering_types.h"
#include "core/search/face/dbscan.h"

namespace brendolax::face {

// Where one face of the extension went.
struct Placement {
  bool deferred = false;   // left for the second pass
  bool created = false;    // it founded its cluster
  int64_t cluster_id = 0;  // 0 for none: the face stays noise
};

class DBScanClusterBuilder {
 public:
  // `repo` is used by the extension only and may be null for full builds.
  DBScanClusterBuilder(int min_density, double threshold, db::Repo* repo, base::Logger logger,
                       DBScanOptions options = {});

  int min_density() const { return min_density_; }
  double threshold() const { return threshold_; }
  double threshold_squared() const { return threshold_squared_; }

  // DBSCAN over the faces; the core flags land on the caller's records. Each cluster
  // holds copies of its faces, id 0, new. Only cancellation fails.
  base::Result<std::vector<Cluster>> BuildCluster(const base::Context& ctx,
                                                  std::span<FaceDetection> faces,
                                                  IndexObserver* observer) const;

  // Places the faces in two passes: core faces join or found clusters first, so that the
  // deferred border faces may then find a clustered core neighbour. Each result holds only
  // the faces of this run that joined it, in order of the clusters' first appearance.
  base::Result<std::vector<Cluster>> ExtendClustering(const base::Context& ctx,
                                                      std::span<const FaceDetection> faces,
                                                      const i18n::Translations& translations,
                                                      IndexObserver* observer,
                                                      FaceRecognizerModelType model) const;

  // Places one face: a core face joins the cluster of its nearest clustered neighbour,
  // a non-core one only that of a clustered core neighbour; a core face with none founds
  // a cluster named by the translation of "Unnamed". Outside the deferred pass a
  // non-core face is deferred and nothing is written. Never merges clusters.
  base::Result<Placement> ExtendWithFaceDetection(const base::Context& ctx,
                                                  const FaceDetection& face, bool deferred,
                                                  const i18n::Translations& translations,
                                                  FaceRecognizerModelType model) const;

 private:
  int min_density_;
  double threshold_;
  double threshold_squared_;
  db::Repo* repo_;
  base::Logger logger_;
  DBScanOptions options_;
};

}  // namespace brendolax::face
