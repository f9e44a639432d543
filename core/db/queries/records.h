// The row records of the library tables other than media: one record type per table.
//
// Fields stand in the order of the table's columns, and Columns() ties them in that
// order for Rows::ScanRecord. A column that may hold NULL is an optional field: a NULL
// byte array is absent, which is not the same as an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/time.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

struct Collection {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> remote_id;
  std::optional<int64_t> cover_media_id;
  int64_t dirty = 0;
  base::Time updated_at;
  int64_t version = 0;
  int64_t state = 0;
  std::optional<Bytes> key;
  bool is_adhoc = false;
  std::optional<int64_t> owner_id;
  bool received_share = false;
  std::optional<int64_t> permission;
  std::optional<std::string> share_id;
  std::optional<std::string> share_link;

  auto Columns() {
    return std::tie(id, name, remote_id, cover_media_id, dirty, updated_at, version, state, key,
                    is_adhoc, owner_id, received_share, permission, share_id, share_link);
  }
};

struct CollectionMedium {
  int64_t media_id = 0;
  int64_t collection_id = 0;
  std::optional<std::string> remote_id;
  int64_t dirty = 0;
  int64_t state = 0;  // 0 active, 1 removed
  base::Time updated_at;
  int64_t version = 0;

  auto Columns() {
    return std::tie(media_id, collection_id, remote_id, dirty, state, updated_at, version);
  }
};

struct SearchLabel {
  int64_t id = 0;
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  int64_t dirty = 0;
  int64_t state = 0;  // 0 active, 1 deleted and waiting to be sent
  std::optional<std::string> remote_id;
  bool visible = false;

  auto Columns() {
    return std::tie(id, language, label_type, text, autocomplete_order, dirty, state, remote_id,
                    visible);
  }
};

struct SearchLabelMedium {
  int64_t media_id = 0;
  int64_t label_id = 0;
  int64_t dirty = 0;
  int64_t state = 0;

  auto Columns() { return std::tie(media_id, label_id, dirty, state); }
};

struct SyncFolder {
  int64_t id = 0;
  std::string directory;
  std::string status;
  std::optional<base::Time> last_scan;
  int64_t image_count = 0;
  int64_t video_count = 0;
  int64_t live_photo_count = 0;
  int64_t ignored_count = 0;
  bool enabled = true;

  auto Columns() {
    return std::tie(id, directory, status, last_scan, image_count, video_count, live_photo_count,
                    ignored_count, enabled);
  }
};

struct Setting {
  std::string key;
  std::string value;
  bool dirty = false;

  auto Columns() { return std::tie(key, value, dirty); }
};

struct User {
  int64_t remote_id = 0;
  std::string first_name;
  std::string last_name;

  auto Columns() { return std::tie(remote_id, first_name, last_name); }
};

struct CacheAccessStat {
  int64_t type = 0;
  int64_t reference = 0;
  int64_t part = 0;
  int64_t size = 0;
  int64_t accessed_at = 0;  // microseconds since the cache epoch (SinceCacheEpoch)
  std::string extension;

  auto Columns() { return std::tie(type, reference, part, size, accessed_at, extension); }
};

struct Log {
  int64_t ts = 0;
  int64_t level = 0;
  std::string message;
  std::string attributes;

  auto Columns() { return std::tie(ts, level, message, attributes); }
};

struct FaceClusterExclusion {
  int64_t face_id = 0;
  int64_t cluster_id = 0;

  auto Columns() { return std::tie(face_id, cluster_id); }
};

// One face of the vec0 table face_embeddings. The repository reads it with its own
// statement (embedding, id, media_id, model, topleft_x, topleft_y, width, height,
// representation, cluster_id, state, core), stores an absent cluster as 0 and reads 0
// back as absent. vec0 ignores the DEFAULT clauses of its metadata columns, so every
// insert gives every column (dirty too, which has no field here), and the box columns
// are bound as doubles.
struct FaceEmbedding {
  int64_t id = 0;
  int64_t media_id = 0;
  std::vector<float> embedding;  // 128 values, stored as SerializeFloat32 gives them
  int64_t model = 0;
  double min_x = 0;  // topleft_x
  double min_y = 0;  // topleft_y
  double width = 0;
  double height = 0;
  std::string representation;
  std::optional<int64_t> cluster_id;
  int64_t state = 0;
  bool is_core = false;
};

// One row of clusters (a person); the repository reads it with its own statement.
struct Cluster {
  int64_t id = 0;
  std::string name;
  std::optional<int64_t> thumbnail_id;
  std::optional<int64_t> merged_with;
  bool hidden = false;
  std::optional<std::string> remote_id;
  int64_t state = 0;
  std::optional<base::Time> updated_at;
  // When it was merged here (state 2): the merge is a change of the person of its own.
  std::optional<base::Time> merged_at;
};

// A cluster's state: merged here into `merged_with`, kept until the service has heard of it.
inline constexpr int64_t kClusterMergedHere = 2;

}  // namespace brendolax::db
