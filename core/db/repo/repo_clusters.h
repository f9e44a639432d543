// The records of the repository's face-cluster operations, whose declarations
// repo_clusters.inc adds to Repo.
#pragma once

#include <cstdint>

#include "core/db/queries/records.h"

namespace brendolax::db {

// A person with the number of distinct shown media that hold at least one of its faces.
struct ClusterWithCount {
  Cluster cluster;
  int64_t count = 0;
};

// One face to become a core point of the cluster it still belongs to.
struct CorePointMigration {
  int64_t face_id = 0;
  int64_t cluster_id = 0;
};

}  // namespace brendolax::db
