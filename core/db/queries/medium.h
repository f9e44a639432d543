// The row record of media: one medium, local or remote, as it travels through the
// system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/api/media_metadata.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

struct Medium {
  int64_t id = 0;
  std::optional<Bytes> sha1;
  std::optional<base::Time> ts;  // capture time
  std::optional<std::string> remote_id;
  std::optional<std::string> local_reference;
  std::optional<int64_t> local_size;
  std::optional<Bytes> key;
  std::optional<Bytes> meta_data;  // the metadata record's bytes
  int64_t type = 0;                // 0 photo, 1 video, 2 live photo
  int64_t state = 0;               // the upload state
  std::optional<base::Time> updated_at;
  std::string file_name;
  int64_t sort_order = 0;
  int64_t error_count = 0;
  int64_t version = 0;
  int64_t format = 0;
  std::optional<std::string> error_message;
  std::string local_bucket;
  int64_t liked = 0;
  int64_t hidden = 0;
  int64_t dirty = 0;
  std::optional<int64_t> xxh3;  // the 64 bits of the hash read as signed
  bool from_share = false;
  std::optional<int64_t> owner_id;
  // The modification time of the file as its import read it, in nanoseconds since the
  // epoch; none for a medium never imported here.
  std::optional<int64_t> local_mtime_ns;

  // Every field in the order of the table's columns.
  auto Columns() {
    return std::tie(id, sha1, ts, remote_id, local_reference, local_size, key, meta_data, type,
                    state, updated_at, file_name, sort_order, error_count, version, format,
                    error_message, local_bucket, liked, hidden, dirty, xxh3, from_share, owner_id,
                    local_mtime_ns);
  }

  // The decoded metadata record; nothing when meta_data is NULL (an empty array is
  // decoded like any other).
  base::Result<std::optional<api::MediaMetaData>> GetMetaData() const;

  // "id: 7, remoteId: 123, name: a.jpg", or "remoteId: nil" without a remote id.
  std::string String() const;
};

// The bytes stored in meta_data for a metadata record.
base::Result<Bytes> EncodeMetaData(const api::MediaMetaData& record);

}  // namespace brendolax::db
