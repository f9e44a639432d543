// The records of the repository's search-label, face and label-sample operations, whose
// declarations repo_search_faces.inc adds to Repo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/sql/arg.h"

namespace brendolax::utils {
struct RelativeRectangle;
}

namespace brendolax::db {

// One relation of a medium to a label, inserted or deleted in bulk.
struct LabelMediumRelation {
  int64_t label_id = 0;
  int64_t media_id = 0;
};

// One label as the service sends it.
struct InsertRemoteSearchLabelParams {
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  int64_t state = 0;
  std::optional<std::string> remote_id;
  bool visible = false;
};

// A face of a medium with its person; both optional fields are absent when the face's
// cluster has no row.
struct FaceForMedium {
  int64_t id = 0;
  std::optional<int64_t> cluster_id;
  std::optional<std::string> cluster_name;

  friend bool operator==(const FaceForMedium&, const FaceForMedium&) = default;
};

// One neighbour of a query vector. A neighbour without a cluster carries 0 here, as
// stored; the Euclidean distance is the table's own.
struct FaceEmbeddingWithDistance {
  std::vector<float> embedding;
  int64_t id = 0;
  std::optional<int64_t> cluster_id;
  double distance = 0;
  bool is_core = false;
};

// One label of a search category with the medium whose thumbnail stands for it.
struct GetSearchLabelSamplesRow {
  int64_t id = 0;
  std::string text;
  int64_t count = 0;  // the label's qualifying media
  std::optional<int64_t> sample_media_id;

  friend bool operator==(const GetSearchLabelSamplesRow&,
                         const GetSearchLabelSamplesRow&) = default;
};

struct SearchCategorySamplesRequest {
  int64_t language = 0;
  int64_t limit = 0;
  int64_t location_type = 0;
  int64_t text_type = 0;
  int64_t things_type = 0;
  int64_t year_type = 0;
};

// What the import of a local file found out, for its medium's metadata record.
struct MediaImportInfo {
  int64_t media_type = 0;
  std::string file_name;
  int64_t file_size = 0;  // the record keeps its low 32 bits
  int64_t height = 0;
  int64_t width = 0;
  std::optional<api::GpsCoordinates> gps;
  std::optional<api::DeviceInfo> device;
  base::Time ts;  // capture time
  uint64_t xxh3 = 0;
  Bytes sha1;
  std::optional<api::PhotoMetaData> photo;
  std::optional<api::VideoMetaData> video;
  std::optional<std::string> description;
};

struct SearchCategorySamplesResult {
  std::vector<GetSearchLabelSamplesRow> location;
  std::vector<GetSearchLabelSamplesRow> text;
  std::vector<GetSearchLabelSamplesRow> things;
  std::vector<GetSearchLabelSamplesRow> years;
};

}  // namespace brendolax::db
