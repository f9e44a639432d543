// The media-rows area of the repository: media by their identifiers and hashes, the
// duplicate rule of the import, local references and buckets, and the rows of local
// media not imported yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/id.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/media_lookup_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/intake_tx.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

class RepoMedia : public virtual RepoCore {
 public:
  // Nothing both for no match and for a failed read.
  std::optional<Medium> FindMediaById(const base::Context& ctx, int64_t id);
  // Nothing for no match; a failed read is an error, so that a sync never takes a medium
  // it could not read for one the library lacks.
  base::Result<std::optional<Medium>> FindMediaByRemoteId(const base::Context& ctx, api::ID id);
  // Nothing both for no match and for a failed read.
  std::optional<Medium> FindMediaByLocalReference(const base::Context& ctx,
                                                  std::string_view local_reference);
  // Empty both for no match and for a failed read.
  std::vector<Medium> FindMediaBySha1(const base::Context& ctx, const Bytes& sha1);
  std::vector<Medium> FindMediaByXXH3(const base::Context& ctx, uint64_t xxh3);
  std::vector<Medium> FindNonLocalBySha1(const base::Context& ctx, const Bytes& sha1);
  std::vector<Medium> FindRemoteOnlyByFileName(const base::Context& ctx,
                                               std::string_view file_name);
  base::Result<std::vector<GetMediaHashesRow>> GetMediaHashes(const base::Context& ctx);
  base::Result<std::vector<std::string>> GetAllKnownLocalIdentifiers(const base::Context& ctx);
  base::Result<std::vector<int64_t>> GetCacheableMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocalAvailableMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetDownloadableMedia(const base::Context& ctx);
  // The duplicate rule: when no other medium carries the hash it becomes the medium's
  // own (stored); otherwise nothing is written and every row carrying it comes back.
  // Trashed, tombstoned, ignored and shared media count as duplicates too.
  base::Result<DuplicateCheck> SetSha1OrFindDuplicates(const base::Context& ctx, int64_t id,
                                                       const Bytes& sha1);
  base::Result<DuplicateCheck> SetXxh3OrFindDuplicates(const base::Context& ctx, int64_t id,
                                                       uint64_t xxh3);
  // Nothing writes NULL.
  base::Result<> SetMediaLocalReferenceById(const base::Context& ctx, int64_t id,
                                            const std::optional<std::string>& local_reference);
  base::Result<> SetMediaLocalBucketById(const base::Context& ctx, int64_t id,
                                         std::string_view bucket);
  // The medium and its faces, in one transaction.
  base::Result<> DeleteMediaByRemoteId(const base::Context& ctx, std::string_view remote_id);
  // The row and its sort key, in one transaction; a local reference already stored
  // fails with a constraint error.
  base::Result<Medium> InsertNotImported(const base::Context& ctx, const NotImportedMedium& medium);
  // `step` for each of `count` items in order, on one transaction under the writer
  // lock, each inside a savepoint of its own. A failing step gives back its own
  // writes and ends the batch; the steps before it are committed. A step that
  // throws rolls the whole batch back.
  IntakeBatchResult RunIntakeBatch(const base::Context& ctx, size_t count, const IntakeStep& step);
  // Only rows not imported yet; stops at the first failure, keeping what it deleted.
  base::Result<> DeleteNotImported(const base::Context& ctx,
                                   std::span<const std::string> local_references);
  base::Result<int64_t> DeleteNotImportedByType(const base::Context& ctx, int64_t type);
  base::Result<int64_t> DeleteNotImportedByCollection(const base::Context& ctx,
                                                      std::string_view bucket);

 protected:
  ~RepoMedia() override = 0;
};

}  // namespace brendolax::db
