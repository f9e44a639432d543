// The read side of media: one medium by a key, media by content hash, file name, state,
// flag or local reference, the liked, hidden and trashed views and their pages, the
// upload queue, and the counts. Nothing here changes data.
//
// Upload states as stored: -6 ignored, -5 queued, 1 uploaded, 2 trashed, 3 tombstone.
// Media of received shares stay out of the liked, hidden and trashed views. Lists
// without an ORDER BY come in no fixed order; ordered ones put the largest sort key
// (the latest capture) first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

// The columns of a medium the xxh3 backfill reads: those of Medium without from_share
// and owner_id.
struct GetItemsWithoutXxh3Row {
  int64_t id = 0;
  std::optional<Bytes> sha1;
  std::optional<base::Time> ts;
  std::optional<std::string> remote_id;
  std::optional<std::string> local_reference;
  std::optional<int64_t> local_size;
  std::optional<Bytes> key;
  std::optional<Bytes> meta_data;
  int64_t type = 0;
  int64_t state = 0;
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
  std::optional<int64_t> xxh3;

  auto Columns() {
    return std::tie(id, sha1, ts, remote_id, local_reference, local_size, key, meta_data, type,
                    state, updated_at, file_name, sort_order, error_count, version, format,
                    error_message, local_bucket, liked, hidden, dirty, xxh3);
  }
};

struct GetMediaHashesRow {
  int64_t id = 0;
  std::optional<Bytes> sha1;
  std::optional<int64_t> xxh3;

  auto Columns() { return std::tie(id, sha1, xxh3); }
};

// One page of a view ordered by sort key: at most `limit` rows (a negative limit: all)
// after skipping `offset`.
struct PageParams {
  int64_t limit = 0;
  int64_t offset = 0;

  auto Fields() const { return std::tie(limit, offset); }
};
using GetLikedMediaPageParams = PageParams;
using GetHiddenMediaPageParams = PageParams;
using GetTrashedMediaPageParams = PageParams;

// `error_count` bounds error_count from above, exclusive (callers pass 3).
struct CountUnfinishedItemsByTypeParams {
  int64_t error_count = 0;
  int64_t type = 0;

  auto Fields() const { return std::tie(error_count, type); }
};

// One page of the upload queue, by key: queued media of one type with an id above `id`
// (0 starts at the beginning; the next page starts at the last id of this one).
struct GetUnfinishedItemsParams {
  int64_t error_count = 0;
  int64_t type = 0;
  int64_t id = 0;
  int64_t limit = 0;

  auto Fields() const { return std::tie(error_count, type, id, limit); }
};

struct GetUploadsParams {
  int64_t state = 0;
  int64_t error_count = 0;

  auto Fields() const { return std::tie(state, error_count); }
};

class MediaLookupQueries : protected virtual QueryArea {
 public:
  // One medium; ErrNoRows() when none matches (an absent key matches none).
  base::Result<Medium> FindMediaById(const base::Context& ctx, int64_t id) const;
  base::Result<Medium> FindMediaByLocalReference(
      const base::Context& ctx, const std::optional<std::string>& local_reference) const;
  base::Result<Medium> FindMediaByRemoteId(const base::Context& ctx,
                                           const std::optional<std::string>& remote_id) const;
  // The metadata bytes, empty when the column is NULL; ErrNoRows() for a missing id.
  base::Result<Bytes> GetMetaData(const base::Context& ctx, int64_t id) const;

  // Duplicate detection and matching (no index: each steps through the whole table).
  base::Result<std::vector<Medium>> FindMediaBySha1(const base::Context& ctx,
                                                    const std::optional<Bytes>& sha1) const;
  base::Result<std::vector<Medium>> FindMediaByXXH3(const base::Context& ctx,
                                                    const std::optional<int64_t>& xxh3) const;
  base::Result<std::vector<Medium>> FindNonLocalBySha1(const base::Context& ctx,
                                                       const std::optional<Bytes>& sha1) const;
  // Media on the service with no local file, by exact file name.
  base::Result<std::vector<Medium>> FindRemoteOnlyByFileName(const base::Context& ctx,
                                                             const std::string& file_name) const;
  // Uploaded and trashed media with at least one hash.
  base::Result<std::vector<GetMediaHashesRow>> GetMediaHashes(const base::Context& ctx) const;
  // Uploaded and trashed media with metadata but no xxh3.
  base::Result<std::vector<GetItemsWithoutXxh3Row>> GetItemsWithoutXxh3(
      const base::Context& ctx) const;

  base::Result<std::vector<Medium>> GetAllMedia(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetAllMediaWithState(const base::Context& ctx,
                                                         int64_t state) const;
  // Uploaded and trashed media on the service.
  base::Result<std::vector<Medium>> GetDownloadableMedia(const base::Context& ctx) const;
  // Ids of the media on the service that are no tombstones.
  base::Result<std::vector<int64_t>> GetCacheableMedia(const base::Context& ctx) const;
  // Dirty media on the service: local changes to send.
  base::Result<std::vector<Medium>> GetLocallyModifiedMedia(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetLocalAvailableMedia(const base::Context& ctx) const;
  // Every local reference once.
  base::Result<std::vector<std::optional<std::string>>> GetAllLocalIdentifiers(
      const base::Context& ctx) const;
  // Local media not uploaded yet, newest first.
  base::Result<std::vector<Medium>> GetLocalOnlyItems(const base::Context& ctx) const;
  // Media not uploaded yet, with or without errors, newest first.
  base::Result<std::vector<Medium>> GetFailedMedia(const base::Context& ctx) const;
  // Media with at least one upload error, whatever their state, newest first.
  base::Result<std::vector<Medium>> GetFailedUploads(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetLikedMedia(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetHiddenMedia(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetTrashedMedia(const base::Context& ctx) const;
  // Media with metadata, neither ignored, tombstoned nor from a share, that have no
  // active relation to a label of `label_type`.
  base::Result<std::vector<Medium>> GetNotIndexedMediaItems(const base::Context& ctx,
                                                            int64_t label_type) const;

  base::Result<std::vector<Medium>> GetLikedMediaPage(const base::Context& ctx,
                                                      const GetLikedMediaPageParams& arg) const;
  base::Result<std::vector<Medium>> GetHiddenMediaPage(const base::Context& ctx,
                                                       const GetHiddenMediaPageParams& arg) const;
  base::Result<std::vector<Medium>> GetTrashedMediaPage(const base::Context& ctx,
                                                        const GetTrashedMediaPageParams& arg) const;
  // Queued media without a remote id, by ascending id.
  base::Result<std::vector<Medium>> GetUnfinishedItems(const base::Context& ctx,
                                                       const GetUnfinishedItemsParams& arg) const;
  base::Result<std::vector<Medium>> GetUploads(const base::Context& ctx,
                                               const GetUploadsParams& arg) const;

  // Ignored, queued and uploaded media, neither hidden nor from a share.
  base::Result<int64_t> CountMediaGridMedia(const base::Context& ctx) const;
  base::Result<int64_t> CountLikedMedia(const base::Context& ctx) const;
  base::Result<int64_t> CountHiddenMedia(const base::Context& ctx) const;
  base::Result<int64_t> CountTrashedMedia(const base::Context& ctx) const;
  // Uploaded media of one type.
  base::Result<int64_t> GetMediaCount(const base::Context& ctx, int64_t type) const;
  // Queued media below the error bound, whatever their remote id.
  base::Result<int64_t> CountUnfinishedItems(const base::Context& ctx, int64_t error_count) const;
  base::Result<int64_t> CountUnfinishedItemsByType(
      const base::Context& ctx, const CountUnfinishedItemsByTypeParams& arg) const;
  // Queued media without a remote id below the error bound.
  base::Result<int64_t> GetUploadCount(const base::Context& ctx, int64_t error_count) const;
};

}  // namespace brendolax::db
