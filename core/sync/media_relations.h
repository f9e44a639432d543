// What one page of the media pull gathers from its media's metadata records, to be
// stored in bulk once the page is applied.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/db/queries/records.h"
#include "core/db/repo/face_records.h"
#include "core/db/repo/repo_labels.h"

namespace brendolax::sync {

struct SearchLabelMediaRelations {
  std::vector<db::LabelMediumRelation> to_insert;
  std::vector<db::LabelMediumRelation> to_delete;
  std::vector<db::FaceEmbedding> faces_to_insert;
  std::vector<db::PulledFace> faces_to_update;
  // A face's id to the local persons it is excluded from.
  std::map<int64_t, std::vector<int64_t>> cluster_exclusions;
};

}  // namespace brendolax::sync
