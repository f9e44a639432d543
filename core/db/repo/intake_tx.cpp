/*
 * Reads and writes media rows for the intake on its transaction. The two lookups answer a failed
 * read as if nothing matched, while the writes hand their errors to the caller, who can then roll
 * back the item.
 */
#include "core/db/repo/intake_tx.h"

#include "core/db/repo/repo_core.h"

namespace brendolax::db {

std::optional<Medium> IntakeTx::FindMediaByLocalReference(std::string_view local_reference) const {
  auto row = tx_.FindMediaByLocalReference(ctx_, std::string(local_reference));
  if (!row) return std::nullopt;
  return *std::move(row);
}

std::vector<Medium> IntakeTx::FindRemoteOnlyByFileName(std::string_view file_name) const {
  auto rows = tx_.FindRemoteOnlyByFileName(ctx_, std::string(file_name));
  if (!rows) return {};
  return *std::move(rows);
}

base::Result<> IntakeTx::SetMediaLocalReference(int64_t id,
                                                const std::string& local_reference) const {
  // The parameter struct takes the reference before the id, the reverse of this method's
  // arguments.
  return tx_.SetMediaLocalReference(ctx_, SetMediaLocalReferenceParams{local_reference, id});
}

base::Result<> IntakeTx::ClearMediaLocalReference(int64_t id) const {
  // Uses the same statement as the setter, with an absent value instead of an empty text.
  return tx_.SetMediaLocalReference(ctx_, SetMediaLocalReferenceParams{std::nullopt, id});
}

base::Result<> IntakeTx::SetMediaLocalBucket(int64_t id, std::string_view bucket) const {
  return tx_.SetMediaLocalBucket(ctx_, SetMediaLocalBucketParams{std::string(bucket), id});
}

base::Result<Medium> IntakeTx::InsertNotImported(const NotImportedMedium& medium) const {
  // The id is taken before the insert because the sort key is computed from it together with the
  // capture time; both must end up in the same row. A failure here returns before anything is
  // inserted.
  const int64_t id = BX_TRY(NextMediaId(ctx_, tx_));
  // `ts` is optional in the input: the stored time goes through CaptureTime, while SortKey is
  // given the original value. The two flags are stored as 1 or 0.
  return tx_.InsertNotImportedItem(ctx_, {.id = id,
                                          .local_reference = medium.local_reference,
                                          .file_name = medium.file_name,
                                          .local_bucket = medium.bucket,
                                          .type = medium.type,
                                          .state = medium.state,
                                          .ts = CaptureTime(medium.ts),
                                          .meta_data = medium.meta_data,
                                          .hidden = medium.hidden ? 1 : 0,
                                          .liked = medium.liked ? 1 : 0,
                                          .sort_order = SortKey(medium.ts, id)});
}

}  // namespace brendolax::db
