// The upload area of the repository: the queue and its errors, trash and tombstones, the
// bulk edits of flags and states, the media lists and the sync statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// A local medium whose size and hashes are known, for the upload queue.
struct LocalUpload {
  std::string local_reference;
  int64_t type = 0;
  int64_t local_size = 0;
  std::string file_name;
  std::string bucket;
  std::optional<Bytes> sha1;
  std::optional<uint64_t> xxh3;
  bool liked = false;            // ignored media are never liked
  std::optional<base::Time> ts;  // capture time
  Bytes meta_data;
};

// DeleteMedia on the caller's transaction.
base::Result<> DeleteMediumTx(const base::Context& ctx, const Db& tx, int64_t id);

class RepoUploads : public virtual RepoCore {
 public:
  base::Result<Medium> AddUpload(const base::Context& ctx, const LocalUpload& upload);
  base::Result<Medium> AddIgnoredUpload(const base::Context& ctx, const LocalUpload& upload);
  // Ignored to queued, with the error count reset; any other state is left alone.
  base::Result<> MarkForUpload(const base::Context& ctx, int64_t id);
  base::Result<> SetMediaState(const base::Context& ctx, int64_t id, UploadState state);
  // The state an import gives a medium, unless the medium reached the service meanwhile
  // (its upload ran in another process): that one keeps the state its upload recorded.
  base::Result<> SetImportedState(const base::Context& ctx, int64_t id, UploadState state);
  // Ignored, while the medium is not on the service (its upload has not finished, and it
  // is neither trashed nor deleted); whether it was.
  base::Result<bool> IgnoreUpload(const base::Context& ctx, int64_t id);
  base::Result<> IncrementUploadError(const base::Context& ctx, int64_t id, std::string_view error);
  base::Result<> SetErrorMessage(const base::Context& ctx, std::string_view error, int64_t id);
  base::Result<> ResetUploadErrors(const base::Context& ctx);
  // Media without a remote id go to `state_local`, the others to `state_remote`.
  base::Result<> UntrashMediaBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                  UploadState state_local, UploadState state_remote);
  // Trashed media (not of shares) become dirty tombstones.
  base::Result<> EmptyTrash(const base::Context& ctx);
  base::Result<> TombstoneMedia(const base::Context& ctx, int64_t id);
  // Removes the tombstones the service has seen, with their faces.
  base::Result<> ClearTombstoneMedia(const base::Context& ctx);
  // The medium and its faces, in one transaction.
  base::Result<> DeleteMedia(const base::Context& ctx, int64_t id);
  base::Result<> SetMediaLikedBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                   bool liked);
  base::Result<> SetMediaHiddenBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                    bool hidden);
  base::Result<> SetMediaStateBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                   UploadState state);
  // One transaction (a statement per chunk of ids): sets the column, keeps the version,
  // stamps the time and marks the rows dirty. An empty list does nothing.
  base::Result<> BulkUpdateMedia(const base::Context& ctx, BulkMediaColumn column, int64_t value,
                                 std::span<const int64_t> ids);
  // Writes the row's version, flags, state, update time and dirty mark. Clearing the mark
  // (a push's answer) keeps the row's flags, state and mark when they, or its metadata,
  // changed since `medium` was read.
  base::Result<> UpdateMediaItem(const base::Context& ctx, const Medium& medium);
  // A local edit of the row as stored: `change` edits the row read under the writer lock
  // (false: nothing to do), and the row is written back dirty and stamped now in the same
  // transaction, so that no pull lands between the read and the write. The row written;
  // nothing when it is gone or `change` declined.
  base::Result<std::optional<Medium>> ModifyMedium(const base::Context& ctx, int64_t id,
                                                   const std::function<bool(Medium&)>& change);
  base::Result<std::vector<Medium>> GetUploads(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetNotUploaded(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetIgnoredMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetFailedUploads(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocallyModifiedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocalOnlyItems(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereType(const base::Context& ctx,
                                                               int64_t type);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereState(const base::Context& ctx,
                                                                UploadState state);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereStateNotUploaded(
      const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMediaWithoutCollection(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLikedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetTrashedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetHiddenMedia(const base::Context& ctx);
  // One page of the queue of one type, by id: pass 0 first, then the last id of the
  // previous page; an empty page ends the walk.
  base::Result<std::vector<Medium>> GetUnfinishedItems(const base::Context& ctx, int64_t type,
                                                       int64_t after_id, int64_t page_size,
                                                       int64_t error_limit);
  base::Result<int64_t> CountUnfinishedItems(const base::Context& ctx, int64_t error_limit);
  base::Result<int64_t> CountUnfinishedItemsByType(const base::Context& ctx, int64_t type,
                                                   int64_t error_limit);
  // The four counts under one read lock, so they agree with one state of the table.
  base::Result<SyncStats> GetSyncStats(const base::Context& ctx);
  // GetSyncStats's not_uploaded alone, for the start: the media counts read the whole table.
  base::Result<int64_t> CountNotUploaded(const base::Context& ctx);

 protected:
  ~RepoUploads() override = 0;

 private:
  // Inserts a local medium whose size and hashes are known, with its sort key, in one
  // transaction.
  base::Result<Medium> AddLocalUpload(const base::Context& ctx, const LocalUpload& upload,
                                      UploadState state, bool liked);
};

}  // namespace brendolax::db
