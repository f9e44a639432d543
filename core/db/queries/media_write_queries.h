// The write side of media: the four inserts, the moves between upload states, the
// trash and its tombstones, the updates of one medium's columns, and the deletions.
//
// Each insert returns the new row with the defaults the table filled in. The local
// inserts take the id and sort key the caller worked out (NextMediaId), or without an id
// the table's next one. remote_id and
// local_reference are unique: a write that would give a second medium the same present
// value fails with the constraint error and changes nothing. Writes that mark a medium
// changed (UpdateMetaData, UpdateTimestamp) and EmptyTrash leave media of received
// shares alone. Absent optionals bind NULL, which equals nothing in a WHERE clause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct InsertMediaUploadParams {
  std::optional<int64_t> id;
  std::optional<std::string> local_reference;
  std::optional<int64_t> local_size;
  std::string file_name;
  std::string local_bucket;
  int64_t type = 0;
  int64_t state = 0;
  std::optional<Bytes> sha1;
  std::optional<int64_t> xxh3;
  std::optional<base::Time> ts;
  std::optional<Bytes> meta_data;
  int64_t liked = 0;
  int64_t sort_order = 0;

  auto Fields() const {
    return std::tie(id, local_reference, local_size, file_name, local_bucket, type, state, sha1,
                    xxh3, ts, meta_data, liked, sort_order);
  }
};

struct InsertNotImportedItemParams {
  std::optional<int64_t> id;
  std::optional<std::string> local_reference;
  std::optional<int64_t> local_size;
  std::string file_name;
  std::string local_bucket;
  int64_t type = 0;
  int64_t state = 0;
  std::optional<base::Time> ts;
  std::optional<Bytes> meta_data;
  int64_t hidden = 0;
  int64_t liked = 0;
  int64_t sort_order = 0;

  auto Fields() const {
    return std::tie(id, local_reference, local_size, file_name, local_bucket, type, state, ts,
                    meta_data, hidden, liked, sort_order);
  }
};

struct InsertRemoteMediaParams {
  std::optional<Bytes> sha1;
  std::optional<int64_t> xxh3;
  std::string file_name;
  std::optional<base::Time> ts;
  std::optional<std::string> remote_id;
  std::optional<Bytes> key;
  std::optional<Bytes> meta_data;
  int64_t type = 0;
  int64_t state = 0;
  std::optional<base::Time> updated_at;
  int64_t version = 0;
  int64_t format = 0;
  int64_t liked = 0;
  int64_t hidden = 0;

  auto Fields() const {
    return std::tie(sha1, xxh3, file_name, ts, remote_id, key, meta_data, type, state, updated_at,
                    version, format, liked, hidden);
  }
};

// A medium of a received share: the fields of a pulled medium, then its sort key and
// its owner (absent, or a row of user).
struct InsertReceivedShareMediaParams {
  InsertRemoteMediaParams remote;
  int64_t sort_order = 0;
  std::optional<int64_t> owner_id;

  auto Fields() const { return std::tuple_cat(remote.Fields(), std::tie(sort_order, owner_id)); }
};

struct SetRemoteMediaInformationParams {
  std::string file_name;
  std::optional<Bytes> sha1;
  std::optional<int64_t> xxh3;
  std::optional<base::Time> ts;
  int64_t sort_order = 0;
  std::optional<std::string> remote_id;
  std::optional<Bytes> key;
  std::optional<Bytes> meta_data;
  int64_t type = 0;
  int64_t state = 0;
  std::optional<base::Time> updated_at;
  int64_t version = 0;
  int64_t format = 0;
  int64_t liked = 0;
  int64_t hidden = 0;
  int64_t id = 0;

  auto Fields() const {
    return std::tie(file_name, sha1, xxh3, ts, sort_order, remote_id, key, meta_data, type, state,
                    updated_at, version, format, liked, hidden, id);
  }
};

struct SetImportDataParams {
  std::optional<Bytes> meta_data;
  std::optional<Bytes> sha1;
  std::optional<base::Time> ts;
  int64_t sort_order = 0;
  std::optional<base::Time> updated_at;
  std::optional<int64_t> xxh3;
  std::optional<int64_t> local_mtime_ns;
  int64_t id = 0;

  auto Fields() const {
    return std::tie(meta_data, sha1, ts, sort_order, updated_at, xxh3, local_mtime_ns, id);
  }
};

// The service's own values of a medium uploaded from here (or pulled while its upload
// was being confirmed): its id, key, version and format, and the state it reached; and
// the file name its record went with.
struct SetUploadedMediaInformationParams {
  std::string remote_id;
  std::string file_name;
  Bytes key;
  int64_t version = 0;
  int64_t format = 0;
  int64_t state = 0;
  base::Time updated_at;
  int64_t id = 0;

  // The service id a second time, for the condition.
  auto Fields() const {
    return std::tie(remote_id, file_name, key, version, format, state, updated_at, id, remote_id);
  }
};

struct UpdateMediaItemParams {
  int64_t version = 0;
  int64_t liked = 0;
  int64_t hidden = 0;
  int64_t state = 0;
  std::optional<base::Time> updated_at;
  int64_t dirty = 0;
  int64_t id = 0;

  auto Fields() const { return std::tie(version, liked, hidden, state, updated_at, dirty, id); }
};

// A capture time or position edit, stamped with the time it was made.
struct UpdateTimestampParams {
  std::optional<base::Time> ts;
  std::optional<Bytes> meta_data;
  int64_t sort_order = 0;
  base::Time updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(ts, meta_data, sort_order, updated_at, id); }
};

// `updated_at`: the time of the user's edit; absent for labels and faces carried into
// the record, which keep the row's time.
struct UpdateMetaDataParams {
  std::optional<Bytes> meta_data;
  std::optional<base::Time> updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(meta_data, updated_at, id); }
};

// The medium and its new state, of SetMediaState and of SetLocalMediaState.
struct SetMediaStateParams {
  int64_t state = 0;
  int64_t id = 0;

  auto Fields() const { return std::tie(state, id); }
};

// Moves the medium to `state` only while it is in `state_2`.
struct MarkForUploadParams {
  int64_t state = 0;
  int64_t id = 0;
  int64_t state_2 = 0;

  auto Fields() const { return std::tie(state, id, state_2); }
};

// Moves every medium in `state_2` to `state`.
struct SwapNotUploadedBackupStateParams {
  int64_t state = 0;
  int64_t state_2 = 0;

  auto Fields() const { return std::tie(state, state_2); }
};

struct SetSortOrderParams {
  int64_t sort_order = 0;
  int64_t id = 0;

  auto Fields() const { return std::tie(sort_order, id); }
};

struct SetMediaSha1Params {
  std::optional<Bytes> sha1;
  int64_t id = 0;

  auto Fields() const { return std::tie(sha1, id); }
};

struct SetMediaXxh3Params {
  std::optional<int64_t> xxh3;
  int64_t id = 0;

  auto Fields() const { return std::tie(xxh3, id); }
};

struct SetMediaLocalReferenceParams {
  std::optional<std::string> local_reference;
  int64_t id = 0;

  auto Fields() const { return std::tie(local_reference, id); }
};

struct SetMediaLocalBucketParams {
  std::string local_bucket;
  int64_t id = 0;

  auto Fields() const { return std::tie(local_bucket, id); }
};

// The text of a medium's last failure (absent clears it).
struct MediaErrorMessageParams {
  std::optional<std::string> error_message;
  int64_t id = 0;

  auto Fields() const { return std::tie(error_message, id); }
};
using SetMediaErrorMessageParams = MediaErrorMessageParams;
using UploadIncrementErrorParams = MediaErrorMessageParams;

class MediaWriteQueries : protected virtual QueryArea {
 public:
  // A local medium whose hashes and metadata are known.
  base::Result<Medium> InsertMediaUpload(const base::Context& ctx,
                                         const InsertMediaUploadParams& arg) const;
  // A newly found local file, before it is imported.
  base::Result<Medium> InsertNotImportedItem(const base::Context& ctx,
                                             const InsertNotImportedItemParams& arg) const;
  // A medium pulled from the service.
  base::Result<Medium> InsertRemoteMedia(const base::Context& ctx,
                                         const InsertRemoteMediaParams& arg) const;
  // A medium of a received share: from_share 1.
  base::Result<Medium> InsertReceivedShareMedia(const base::Context& ctx,
                                                const InsertReceivedShareMediaParams& arg) const;

  // The new state and error count 0, only for a medium in state_2.
  base::Result<> MarkForUpload(const base::Context& ctx, const MarkForUploadParams& arg) const;
  base::Result<> SwapNotUploadedBackupState(const base::Context& ctx,
                                            const SwapNotUploadedBackupStateParams& arg) const;
  base::Result<> SetMediaState(const base::Context& ctx, const SetMediaStateParams& arg) const;
  // Moves the medium to `state` only while it is not on the service (a state below 1). The
  // number of rows changed: 0 once the medium is uploaded (or trashed, or deleted).
  base::Result<int64_t> SetLocalMediaState(const base::Context& ctx,
                                           const SetMediaStateParams& arg) const;
  // One more failed attempt, with its text.
  base::Result<> UploadIncrementError(const base::Context& ctx,
                                      const UploadIncrementErrorParams& arg) const;
  base::Result<> SetMediaErrorMessage(const base::Context& ctx,
                                      const SetMediaErrorMessageParams& arg) const;
  // Every medium loses its failed attempts and their text.
  base::Result<> ResetUploadErrors(const base::Context& ctx) const;

  // The user's trashed media become dirty tombstones updated at `updated_at`.
  base::Result<> EmptyTrash(const base::Context& ctx,
                            const std::optional<base::Time>& updated_at) const;
  // A tombstone with nothing left to send.
  base::Result<> TombstoneMediaById(const base::Context& ctx, int64_t id) const;

  base::Result<> SetImportData(const base::Context& ctx, const SetImportDataParams& arg) const;
  // The service's view over the local row; the number of rows changed.
  base::Result<int64_t> SetRemoteMediaInformation(const base::Context& ctx,
                                                  const SetRemoteMediaInformationParams& arg) const;
  // The service's own values and the file name over a local medium that has no service
  // id yet, or this one; the flags, record, capture time, dirty mark and a state the user
  // gave meanwhile (trashed, deleted) stay, and so does the version once the medium has
  // its id. The number of rows changed.
  base::Result<int64_t> SetUploadedMediaInformation(
      const base::Context& ctx, const SetUploadedMediaInformationParams& arg) const;
  base::Result<> UpdateMediaItem(const base::Context& ctx, const UpdateMediaItemParams& arg) const;
  // The new record, marked dirty; the number of rows changed (0 for a shared medium).
  base::Result<int64_t> UpdateMetaData(const base::Context& ctx,
                                       const UpdateMetaDataParams& arg) const;
  // Time, record and sort key, marked dirty; shared media are left alone.
  base::Result<> UpdateTimestamp(const base::Context& ctx, const UpdateTimestampParams& arg) const;
  base::Result<> SetMediaLocalReference(const base::Context& ctx,
                                        const SetMediaLocalReferenceParams& arg) const;
  base::Result<> SetMediaLocalBucket(const base::Context& ctx,
                                     const SetMediaLocalBucketParams& arg) const;
  base::Result<> SetMediaSha1(const base::Context& ctx, const SetMediaSha1Params& arg) const;
  base::Result<> SetMediaXxh3(const base::Context& ctx, const SetMediaXxh3Params& arg) const;
  base::Result<> SetSortOrder(const base::Context& ctx, const SetSortOrderParams& arg) const;

  base::Result<> ClearAllMedias(const base::Context& ctx) const;
  // Tombstones the service has acknowledged (dirty 0).
  base::Result<> ClearTombstoneMedia(const base::Context& ctx) const;
  base::Result<> DeleteMediaById(const base::Context& ctx, int64_t id) const;
  base::Result<> DeleteMediaByRemoteId(const base::Context& ctx,
                                       const std::optional<std::string>& remote_id) const;
  // The medium of a local reference, only while it is not uploaded.
  base::Result<> DeleteNotImportedItem(const base::Context& ctx,
                                       const std::optional<std::string>& local_reference) const;
  // Media not uploaded yet of one local bucket, or of one type; the number deleted.
  base::Result<int64_t> DeleteNotImportedMediaByCollection(const base::Context& ctx,
                                                           const std::string& local_bucket) const;
  base::Result<int64_t> DeleteNotImportedMediaByType(const base::Context& ctx, int64_t type) const;
};

}  // namespace brendolax::db
