// The upload states of media: the queue and its errors, trash and tombstones, the bulk
// edits of flags and states, the media lists and the sync statistics.
#include "core/db/repo/repo_uploads.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

// The check of remote_id and the write are one statement, so nothing can come between them. The
// type arguments follow the placeholders: state, then id.
constexpr query::Exec<UploadState, int64_t> kSetImportedState{
    "-- name: SetImportedState :exec\n"
    "UPDATE media SET state = ? WHERE id = ? AND remote_id IS NULL\n"};

constexpr query::Exec<int64_t> kDeleteFacesOfMedium{
    "-- name: DeleteFaceEmbeddingsByMediaId :exec\n"
    "DELETE FROM face_embeddings WHERE media_id = ?;\n"};
// face_embeddings is a vector table: no foreign key takes its rows with the medium.
constexpr query::Exec<> kDeleteFacesOfSentTombstones{
    "-- name: DeleteFacesOfSentTombstones :exec\n"
    "DELETE FROM face_embeddings WHERE media_id IN"
    " (SELECT id FROM media WHERE state = 3 AND dirty = 0);\n"};

// The column reaches the statement only as one of these fixed texts; its value is bound to the
// placeholder. Each text has exactly one placeholder, which BulkUpdateMedia counts on when it
// passes one value.
std::string_view SetClause(BulkMediaColumn column) {
  switch (column) {
    case BulkMediaColumn::kLiked:
      return "liked = ?";
    case BulkMediaColumn::kHidden:
      return "hidden = ?";
    case BulkMediaColumn::kState:
      return "state = ?";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// Ids bound per statement: SQLite refuses more than 32,766 variables in one, and with a
// thousand each statement's journal stays in memory (spilled to a file, one of 10,000
// failed with "database or disk is full").
constexpr size_t kBulkChunk = 1'000;

// Sets `set` (with `values` bound first) and the edit's bookkeeping (time, dirty mark)
// on every id: one statement per chunk of ids, all in one transaction. The version stays
// the service's: the push sends it, and the service lets the edit through without a
// conflict only while no other device changed the medium since.
base::Result<> BulkUpdate(const base::Context& ctx, const Db& db, std::string_view set,
                          std::vector<Arg> values, std::span<const int64_t> ids) {
  // Nothing to change, so no transaction is opened.
  if (ids.empty()) return base::Ok();
  // The chunks stand or fall together: an error in a later one also takes back the earlier ones.
  return Tx(db, [&](const Db& tx) -> base::Result<> {
    for (size_t start = 0; start < ids.size(); start += kBulkChunk) {
      // With 2,500 ids the chunks start at 0, 1,000 and 2,000 and hold 1,000, 1,000 and 500.
      // Without the minimum the last subspan would reach past the end.
      const std::span<const int64_t> chunk =
          ids.subspan(start, std::min(kBulkChunk, ids.size() - start));
      std::string placeholders;
      // Three ids give "?,?,?". The ids are bound like the other values and never become part of
      // the text.
      for (size_t i = 0; i < chunk.size(); ++i) placeholders += i == 0 ? "?" : ",?";
      // A fresh copy for each chunk, because the ids are appended to it. Arguments bind by
      // position: first the values of the set clause, then the time for updated_at, then the ids.
      // The caller therefore has to put the time last in `values`.
      std::vector<Arg> args = values;
      args.insert(args.end(), chunk.begin(), chunk.end());
      BX_TRY(tx.ExecContext(ctx,
                            "UPDATE media SET " + std::string(set) +
                                ", updated_at = ?, dirty = 1 WHERE id IN (" + placeholders + ")",
                            Args(args)));
    }
    return base::Ok();
  });
}

}  // namespace

RepoUploads::~RepoUploads() = default;

// The insert shared by AddUpload and AddIgnoredUpload. State and liked flag are arguments of their
// own, because the two callers differ in just these; upload.liked is not looked at here.
base::Result<Medium> RepoUploads::AddLocalUpload(const base::Context& ctx,
                                                 const LocalUpload& upload, UploadState state,
                                                 bool liked) {
  std::optional<int64_t> xxh3;
  // Keeps all 64 bits in the signed column: a hash with every bit set is stored as -1. A medium
  // without a hash keeps an empty optional, which cannot be mistaken for a hash of 0.
  if (upload.xxh3) xxh3 = std::bit_cast<int64_t>(*upload.xxh3);
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<Medium> {
    // The id is chosen before the insert because the sort key is computed from it. Both steps
    // share the writer lock and the transaction, so no other writer of the repository can take the
    // same id in between.
    const int64_t id = BX_TRY(NextMediaId(ctx, tx));
    return tx.InsertMediaUpload(ctx, {.id = id,
                                      .local_reference = upload.local_reference,
                                      .local_size = upload.local_size,
                                      .file_name = upload.file_name,
                                      .local_bucket = upload.bucket,
                                      .type = upload.type,
                                      .state = state,
                                      .sha1 = upload.sha1,
                                      .xxh3 = xxh3,
                                      .ts = CaptureTime(upload.ts),
                                      .meta_data = upload.meta_data,
                                      .liked = liked ? 1 : 0,
                                      .sort_order = SortKey(upload.ts, id)});
  });
}

base::Result<Medium> RepoUploads::AddUpload(const base::Context& ctx, const LocalUpload& upload) {
  return AddLocalUpload(ctx, upload, kUploadStatePending, upload.liked);
}

// Stored as not liked, whatever the upload says.
base::Result<Medium> RepoUploads::AddIgnoredUpload(const base::Context& ctx,
                                                   const LocalUpload& upload) {
  return AddLocalUpload(ctx, upload, kUploadStateIgnored, false);
}

// The values are matched by position: the state to set, the id, the ignored state. They are all
// int64_t, so a swap would still compile.
base::Result<> RepoUploads::MarkForUpload(const base::Context& ctx, int64_t id) {
  return Write<&Db::MarkForUpload>(
      ctx, MarkForUploadParams{kUploadStatePending, id, kUploadStateIgnored});
}

base::Result<> RepoUploads::SetMediaState(const base::Context& ctx, int64_t id, UploadState state) {
  return Write<&Db::SetMediaState>(ctx, SetMediaStateParams{state, id});
}

// A medium that already has a remote id keeps its state. No row changes then, and the call still
// succeeds.
base::Result<> RepoUploads::SetImportedState(const base::Context& ctx, int64_t id,
                                             UploadState state) {
  auto lock = WriteLock();
  return kSetImportedState(q_, ctx, state, id);
}

base::Result<bool> RepoUploads::IgnoreUpload(const base::Context& ctx, int64_t id) {
  const int64_t changed =
      BX_TRY(Write<&Db::SetLocalMediaState>(ctx, SetMediaStateParams{kUploadStateIgnored, id}));
  // False means that no row was changed, which is not treated as an error.
  return changed == 1;
}

base::Result<> RepoUploads::IncrementUploadError(const base::Context& ctx, int64_t id,
                                                 std::string_view error) {
  return Write<&Db::UploadIncrementError>(ctx, UploadIncrementErrorParams{std::string(error), id});
}

// Takes the text before the id, the other way round from IncrementUploadError.
base::Result<> RepoUploads::SetErrorMessage(const base::Context& ctx, std::string_view error,
                                            int64_t id) {
  return Write<&Db::SetMediaErrorMessage>(ctx, SetMediaErrorMessageParams{std::string(error), id});
}

// Media that reached kUploadRetryLimit are taken up by the upload passes again after this.
base::Result<> RepoUploads::ResetUploadErrors(const base::Context& ctx) {
  return Write<&Db::ResetUploadErrors>(ctx);
}

base::Result<> RepoUploads::BulkUpdateMedia(const base::Context& ctx, BulkMediaColumn column,
                                            int64_t value, std::span<const int64_t> ids) {
  auto lock = WriteLock();
  // The value fills the placeholder of the set clause and the time the one of updated_at, in that
  // order.
  return BulkUpdate(ctx, q_, SetClause(column), {value, clock_.Now().UTC()}, ids);
}

// Each row picks its own state, so one call can restore a mixed selection. With state_local -5 and
// state_remote 1, a medium without a remote id is queued again and one that has it returns to
// uploaded. The clause has two placeholders, so both states are bound ahead of the time.
base::Result<> RepoUploads::UntrashMediaBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                             UploadState state_local, UploadState state_remote) {
  auto lock = WriteLock();
  return BulkUpdate(ctx, q_, "state = CASE WHEN remote_id IS NULL THEN ? ELSE ? END",
                    {state_local, state_remote, clock_.Now().UTC()}, ids);
}

// This and the next two setters only choose the column. The time, the dirty mark and the single
// transaction come from BulkUpdate, so these edits are pushed like any other.
base::Result<> RepoUploads::SetMediaLikedBulk(const base::Context& ctx,
                                              std::span<const int64_t> ids, bool liked) {
  return BulkUpdateMedia(ctx, BulkMediaColumn::kLiked, liked ? 1 : 0, ids);
}

base::Result<> RepoUploads::SetMediaHiddenBulk(const base::Context& ctx,
                                               std::span<const int64_t> ids, bool hidden) {
  return BulkUpdateMedia(ctx, BulkMediaColumn::kHidden, hidden ? 1 : 0, ids);
}

base::Result<> RepoUploads::SetMediaStateBulk(const base::Context& ctx,
                                              std::span<const int64_t> ids, UploadState state) {
  return BulkUpdateMedia(ctx, BulkMediaColumn::kState, state, ids);
}

// Passes the time in its local form, while the bulk edits bind UTC.
base::Result<> RepoUploads::EmptyTrash(const base::Context& ctx) {
  return Write<&Db::EmptyTrash>(ctx, clock_.Now().Local());
}

base::Result<> RepoUploads::TombstoneMedia(const base::Context& ctx, int64_t id) {
  return Write<&Db::TombstoneMediaById>(ctx, id);
}

base::Result<> RepoUploads::ClearTombstoneMedia(const base::Context& ctx) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // The faces have to go first. Their statement finds them through the tombstoned rows that are
    // no longer dirty; once those rows are deleted it would match nothing and the faces would stay
    // behind.
    BX_TRY(kDeleteFacesOfSentTombstones(tx, ctx));
    return tx.ClearTombstoneMedia(ctx);
  });
}

// Takes no lock and opens no transaction; the caller passes one that is already open, so that
// medium and faces disappear together. The order is free here, since the faces are found by the id
// itself and not through the media row.
base::Result<> DeleteMediumTx(const base::Context& ctx, const Db& tx, int64_t id) {
  BX_TRY(tx.DeleteMediaById(ctx, id));
  return kDeleteFacesOfMedium(tx, ctx, id);
}

base::Result<> RepoUploads::DeleteMedia(const base::Context& ctx, int64_t id) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return DeleteMediumTx(ctx, tx, id); });
}

// Writes a medium back in one of two ways. A dirty medium is the caller's own edit and is stored
// as given. A clean one is the answer to a push and is first compared with the stored row, under
// the same lock and transaction, so that no edit can slip in between the comparison and the write.
base::Result<> RepoUploads::UpdateMediaItem(const base::Context& ctx, const Medium& medium) {
  auto lock = WriteLock();
  UpdateMediaItemParams params{medium.version,    medium.liked, medium.hidden, medium.state,
                               medium.updated_at, medium.dirty, medium.id};
  if (medium.dirty) return q_.UpdateMediaItem(ctx, params);
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // A push's answer clears the mark only while the row still holds what was pushed; an
    // edit made meanwhile keeps its values and its mark for the next push.
    auto stored = tx.FindMediaById(ctx, medium.id);
    // A medium deleted in the meantime needs no update, so the missing row counts as success.
    if (!stored) return stored.error().Is(ErrNoRows()) ? base::Ok() : std::move(stored).error();
    // Example: liked 0 was pushed and the user set liked to 1 before the answer came. The stored
    // row is dirty and differs, so liked stays 1 and the mark stays set. If the row is dirty but
    // equal, the push carried everything and the mark is cleared. The meta data is only compared:
    // this update does not write it, so a difference there just keeps the mark.
    const bool edited =
        stored->dirty && (stored->liked != medium.liked || stored->hidden != medium.hidden ||
                          stored->state != medium.state || stored->meta_data != medium.meta_data);
    if (edited) {
      // Version and time still come from the answer; the next push sends that version along with
      // the edit kept here.
      params.liked = stored->liked;
      params.hidden = stored->hidden;
      params.state = stored->state;
      params.dirty = 1;
    }
    return tx.UpdateMediaItem(ctx, params);
  });
}

// Reads the medium, lets `change` edit it and writes it back, all under one lock and in one
// transaction, so the edit is based on the current row. An empty result means either that there is
// no such medium or that `change` declined; the caller cannot tell which. `change` runs with the
// writer lock held, so it should be short.
base::Result<std::optional<Medium>> RepoUploads::ModifyMedium(
    const base::Context& ctx, int64_t id, const std::function<bool(Medium&)>& change) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<std::optional<Medium>> {
    auto row = tx.FindMediaById(ctx, id);
    if (!row && row.error().Is(ErrNoRows())) return std::nullopt;
    Medium medium = BX_TRY(std::move(row));
    // Nothing has been written yet, so a declined change leaves row, time and dirty mark alone.
    if (!change(medium)) return std::nullopt;
    // Set after the callback, so whatever it did to these two fields is overwritten.
    medium.dirty = 1;
    medium.updated_at = clock_.Now().UTC();
    // Only the fields listed here reach the table. An edit of another field, such as the file
    // name, would show in the returned medium but not in the row.
    BX_TRY(tx.UpdateMediaItem(ctx, {medium.version, medium.liked, medium.hidden, medium.state,
                                    medium.updated_at, medium.dirty, medium.id}));
    return std::optional(std::move(medium));
  });
}

// Binds the retry limit along with the queued state. GetNotUploaded below asks by state alone, so
// it also lists media that have failed too often.
base::Result<std::vector<Medium>> RepoUploads::GetUploads(const base::Context& ctx) {
  return Read<&Db::GetUploads>(ctx, GetUploadsParams{kUploadStatePending, kUploadRetryLimit});
}

base::Result<std::vector<Medium>> RepoUploads::GetNotUploaded(const base::Context& ctx) {
  return Read<&Db::GetAllMediaWithState>(ctx, kUploadStatePending);
}

base::Result<std::vector<Medium>> RepoUploads::GetIgnoredMedia(const base::Context& ctx) {
  return Read<&Db::GetAllMediaWithState>(ctx, kUploadStateIgnored);
}

base::Result<std::vector<Medium>> RepoUploads::GetFailedUploads(const base::Context& ctx) {
  return Read<&Db::GetFailedUploads>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetLocallyModifiedMedia(const base::Context& ctx) {
  return Read<&Db::GetLocallyModifiedMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetLocalOnlyItems(const base::Context& ctx) {
  return Read<&Db::GetLocalOnlyItems>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetMediaGridMedia(const base::Context& ctx) {
  return Read<&Db::GetMediaGridMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetMediaGridMediaWhereType(const base::Context& ctx,
                                                                          int64_t type) {
  return Read<&Db::GetMediaGridMediaWhereType>(ctx, type);
}

base::Result<std::vector<Medium>> RepoUploads::GetMediaGridMediaWhereState(const base::Context& ctx,
                                                                           UploadState state) {
  return Read<&Db::GetMediaGridMediaWhereState>(ctx, state);
}

base::Result<std::vector<Medium>> RepoUploads::GetMediaGridMediaWhereStateNotUploaded(
    const base::Context& ctx) {
  return Read<&Db::GetMediaGridMediaWhereStateNotUploaded>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetMediaGridMediaWithoutCollection(
    const base::Context& ctx) {
  return Read<&Db::GetMediaGridMediaWithoutCollection>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetLikedMedia(const base::Context& ctx) {
  return Read<&Db::GetLikedMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetTrashedMedia(const base::Context& ctx) {
  return Read<&Db::GetTrashedMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoUploads::GetHiddenMedia(const base::Context& ctx) {
  return Read<&Db::GetHiddenMedia>(ctx);
}

// The order of the parameter struct is not that of the arguments: error_limit comes first there
// and last here. All four are int64_t, so the compiler would not notice a swap.
base::Result<std::vector<Medium>> RepoUploads::GetUnfinishedItems(const base::Context& ctx,
                                                                  int64_t type, int64_t after_id,
                                                                  int64_t page_size,
                                                                  int64_t error_limit) {
  return Read<&Db::GetUnfinishedItems>(
      ctx, GetUnfinishedItemsParams{error_limit, type, after_id, page_size});
}

base::Result<int64_t> RepoUploads::CountUnfinishedItems(const base::Context& ctx,
                                                        int64_t error_limit) {
  return Read<&Db::CountUnfinishedItems>(ctx, error_limit);
}

// Here too the struct takes error_limit before type, the reverse of the signature.
base::Result<int64_t> RepoUploads::CountUnfinishedItemsByType(const base::Context& ctx,
                                                              int64_t type, int64_t error_limit) {
  return Read<&Db::CountUnfinishedItemsByType>(ctx,
                                               CountUnfinishedItemsByTypeParams{error_limit, type});
}

// Uses the same limit as the not_uploaded count in GetSyncStats, so the two agree on which media
// are still waiting.
base::Result<int64_t> RepoUploads::CountNotUploaded(const base::Context& ctx) {
  return Read<&Db::GetUploadCount>(ctx, kUploadRetryLimit);
}

// One lock is held over the four counts instead of one Read call for each. The first count that
// fails ends the call with its error, so half-filled statistics are never returned.
base::Result<SyncStats> RepoUploads::GetSyncStats(const base::Context& ctx) {
  auto lock = ReadLock();
  SyncStats stats;
  stats.photos = BX_TRY(q_.GetMediaCount(ctx, kMediaTypePhoto));
  stats.videos = BX_TRY(q_.GetMediaCount(ctx, kMediaTypeVideo));
  stats.live_photos = BX_TRY(q_.GetMediaCount(ctx, kMediaTypeLivePhoto));
  stats.not_uploaded = BX_TRY(q_.GetUploadCount(ctx, kUploadRetryLimit));
  return stats;
}

}  // namespace brendolax::db
