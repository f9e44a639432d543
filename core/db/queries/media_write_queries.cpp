/*
 * Holds the statements that write the media table as constants and runs each from a thin method
 * that passes Runner(), the context and the arguments. Placeholders are filled by position from
 * the Fields() of the argument struct, so a column moved in the SQL must move there too. State
 * carries much of the logic: below 1 a medium is not on the service yet, 2 is the trash and 3 a
 * tombstone. Conditions on state, sharing or service id stand in the WHERE clauses, so that check
 * and write are one statement. The dirty column marks what a push still has to send.
 */
#include "core/db/queries/media_write_queries.h"

#include "core/db/queries/medium_columns.h"

namespace brendolax::db {

namespace {

using std::optional;
using std::string;
using Ctx = base::Context;

// Shared by the four inserts so that they return the same column list, the one a Medium is read
// from.
#define BX_RETURNING_MEDIUM "RETURNING " BX_MEDIUM_COLUMNS

// Neither hidden, updated_at nor dirty is listed, so a new local row starts with the table's
// defaults for them.
constexpr query::One<Medium, InsertMediaUploadParams> kInsertMediaUpload{
    "-- name: InsertMediaUpload :one\n"
    "INSERT INTO media(id, local_reference, local_size, file_name, local_bucket, type, state,"
    " sha1, xxh3, ts, meta_data, liked, sort_order) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?)\n" BX_RETURNING_MEDIUM "\n"};
// Takes no hashes: sha1 and xxh3 stay at the table's defaults until SetImportData or their own
// setters write them. Hidden comes before liked here, as in Fields().
constexpr query::One<Medium, InsertNotImportedItemParams> kInsertNotImportedItem{
    "-- name: InsertNotImportedItem :one\n"
    "INSERT INTO media(id, local_reference, local_size, file_name, local_bucket, type, state,"
    " ts, meta_data, hidden, liked, sort_order) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?) " BX_RETURNING_MEDIUM "\n"};
// Has no id and no sort_order: the table assigns the first, and the second keeps its default until
// a later write such as SetSortOrder.
constexpr query::One<Medium, InsertRemoteMediaParams> kInsertRemoteMedia{
    "-- name: InsertRemoteMedia :one\n"
    "INSERT INTO media(sha1, xxh3, file_name, ts, remote_id, key, meta_data, type, state,"
    " updated_at, version, format, liked, hidden) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n" BX_RETURNING_MEDIUM "\n"};
// from_share is the literal 1, so 17 columns take 16 bound values: the 14 of the remote medium,
// the sort key, then the owner after the literal.
constexpr query::One<Medium, InsertReceivedShareMediaParams> kInsertReceivedShareMedia{
    "-- name: InsertReceivedShareMedia :one\n"
    "INSERT INTO media(sha1, xxh3, file_name, ts, remote_id, key, meta_data, type, state,"
    " updated_at, version, format, liked, hidden, sort_order, from_share, owner_id)"
    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?)\n" BX_RETURNING_MEDIUM "\n"};

#undef BX_RETURNING_MEDIUM

// The old state is part of the condition, so a medium that moved on meanwhile is not pulled back.
// Only the count is reset; the text of the last failure stays.
constexpr query::Exec<MarkForUploadParams> kMarkForUpload{
    "-- name: MarkForUpload :exec\n"
    "UPDATE media SET state = ?, error_count = 0 WHERE id = ? AND state = ?\n"};
// Goes one way only: with state 0 and state_2 -1, media at -1 join those already at 0, and
// swapping the arguments afterwards would move both groups.
constexpr query::Exec<SwapNotUploadedBackupStateParams> kSwapNotUploadedBackupState{
    "-- name: SwapNotUploadedBackupState :exec\n"
    "UPDATE media SET state = ? WHERE state = ?\n"};
// Has no condition on the old state and leaves dirty and updated_at alone, so the change by itself
// does not put the medium into a push.
constexpr query::Exec<SetMediaStateParams> kSetMediaState{
    "-- name: SetMediaState :exec\n"
    "UPDATE media SET state = ? WHERE id = ?\n"};
// One statement: an upload that finishes between a read and this write keeps its state.
constexpr query::ExecRows<SetMediaStateParams> kSetLocalMediaState{
    "-- name: SetLocalMediaState :execrows\n"
    "UPDATE media SET state = ? WHERE id = ? AND state < 1\n"};
// The count is raised inside the statement, so no earlier read can make it lose an attempt. The
// state stays as it is.
constexpr query::Exec<UploadIncrementErrorParams> kUploadIncrementError{
    "-- name: UploadIncrementError :exec\n"
    "UPDATE media SET error_count = error_count + 1, error_message = ? WHERE id = ?\n"};
constexpr query::Exec<SetMediaErrorMessageParams> kSetMediaErrorMessage{
    "-- name: SetMediaErrorMessage :exec\n"
    "UPDATE media SET error_message = ? WHERE id = ?\n"};
constexpr query::Exec<> kResetUploadErrors{
    "-- name: ResetUploadErrors :exec\n"
    "UPDATE media SET error_count = 0, error_message = NULL\n"};

// Dirty 1 keeps the tombstone out of ClearTombstoneMedia until a push has reported it. A medium
// goes from state 2 to 3 here, MarkMediaPushed then sets dirty to 0, and only after that can the
// row be deleted.
constexpr query::Exec<optional<base::Time>> kEmptyTrash{
    "-- name: EmptyTrash :exec\n"
    "UPDATE media SET state = 3, updated_at = ?, dirty = 1 WHERE state = 2 AND NOT from_share\n"};
// Checks neither the old state nor from_share, and drops a pending edit with the dirty mark: the
// row can be removed by the next ClearTombstoneMedia.
constexpr query::Exec<int64_t> kTombstoneMediaById{
    "-- name: TombstoneMediaById :exec\n"
    "UPDATE media set state = 3, dirty = 0 WHERE id = ?\n"};

// Writes all seven columns, so an absent optional replaces a stored value with NULL. The record
// and sha1 are both optional Bytes and stand side by side: swapping them in Fields() would still
// compile.
constexpr query::Exec<SetImportDataParams> kSetImportData{
    "-- name: SetImportData :exec\n"
    "UPDATE media SET meta_data = ?, sha1 = ?, ts = ?, sort_order = ?, updated_at = ?, xxh3 = ?,"
    " local_mtime_ns = ? WHERE id = ?\n"};
// Compares neither version nor dirty mark, so local edits in these columns are overwritten, while
// dirty itself keeps its value. A caller that must keep an unsent edit has to decide that before
// the call.
constexpr query::ExecRows<SetRemoteMediaInformationParams> kSetRemoteMediaInformation{
    "-- name: SetRemoteMediaInformation :execrows\n"
    "UPDATE media SET file_name = ?, sha1 = ?, xxh3 = ?, ts = ?, sort_order = ?, remote_id = ?,"
    " key = ?, meta_data = ?, type = ?, state = ?, updated_at = ?, version = ?, format = ?,"
    " liked = ?, hidden = ? WHERE id = ?\n"};
// A state of the upload (< 1) moves on to the service's; the row's own change time
// stays when it has one.
constexpr query::ExecRows<SetUploadedMediaInformationParams> kSetUploadedMediaInformation{
    "-- name: SetUploadedMediaInformation :execrows\n"
    "UPDATE media SET remote_id = ?, file_name = ?, key = ?,"
    " version = CASE WHEN remote_id IS NULL THEN ? ELSE version END, format = ?,"
    " state = CASE WHEN state < 1 THEN ? ELSE state END, updated_at = IFNULL(updated_at, ?)"
    " WHERE id = ? AND (remote_id IS NULL OR remote_id = ?)\n"};
// The caller supplies the dirty mark, so the same statement serves edits and values that need no
// push. An absent updated_at stores NULL, unlike in UpdateMetaData, and shared media are not
// excluded.
constexpr query::Exec<UpdateMediaItemParams> kUpdateMediaItem{
    "-- name: UpdateMediaItem :exec\n"
    "UPDATE media SET version = ?, liked = ?, hidden = ?, state = ?, updated_at = ?, dirty = ?"
    " WHERE id = ?\n"};
// A user's edit stamps its time with the mark; the labels and faces carried into the
// record (no time given) keep the row's, since both sides of a sync merge them into
// whichever record wins.
constexpr query::ExecRows<UpdateMetaDataParams> kUpdateMetaData{
    "-- name: UpdateMetaData :execrows\n"
    "UPDATE media SET meta_data = ?, updated_at = IFNULL(?, updated_at), dirty = 1"
    " WHERE id = ? AND NOT from_share\n"};
// The capture time and the sort key change in one statement, so the order of the library cannot
// lag behind the time.
constexpr query::Exec<UpdateTimestampParams> kUpdateTimestamp{
    "-- name: UpdateTimestamp :exec\n"
    "UPDATE media SET ts = ?, meta_data = ?, sort_order = ?, updated_at = ?, dirty = 1"
    " WHERE id = ? AND NOT from_share\n"};
constexpr query::Exec<SetMediaLocalReferenceParams> kSetMediaLocalReference{
    "-- name: SetMediaLocalReference :exec\n"
    "UPDATE media SET local_reference = ? WHERE id = ?\n"};
constexpr query::Exec<SetMediaLocalBucketParams> kSetMediaLocalBucket{
    "-- name: SetMediaLocalBucket :exec\n"
    "UPDATE media SET local_bucket = ? WHERE id = ?\n"};
constexpr query::Exec<SetMediaSha1Params> kSetMediaSha1{
    "-- name: SetMediaSha1 :exec\n"
    "UPDATE media SET sha1 = ? WHERE id = ?\n"};
constexpr query::Exec<SetMediaXxh3Params> kSetMediaXxh3{
    "-- name: SetMediaXxh3 :exec\n"
    "UPDATE media SET xxh3 = ? WHERE id = ?\n"};
constexpr query::Exec<SetSortOrderParams> kSetSortOrder{
    "-- name: SetSortOrder :exec\n"
    "UPDATE media SET sort_order = ? WHERE id = ?\n"};

constexpr query::Exec<> kClearAllMedias{
    "-- name: ClearAllMedias :exec\n"
    "DELETE FROM media\n"};
// Both conditions are needed: a tombstone that is still dirty is the only trace of a deletion the
// service has not heard of.
constexpr query::Exec<> kClearTombstoneMedia{
    "-- name: ClearTombstoneMedia :exec\n"
    "DELETE FROM media WHERE state = 3 AND dirty = 0\n"};
constexpr query::Exec<int64_t> kDeleteMediaById{
    "-- name: DeleteMediaById :exec\n"
    "DELETE FROM media WHERE id = ?\n"};
constexpr query::Exec<optional<string>> kDeleteMediaByRemoteId{
    "-- name: DeleteMediaByRemoteId :exec\n"
    "DELETE FROM media WHERE remote_id = ?\n"};
constexpr query::Exec<optional<string>> kDeleteNotImportedItem{
    "-- name: DeleteNotImportedItem :exec\n"
    "DELETE FROM media WHERE local_reference = ? AND state < 1\n"};
constexpr query::ExecRows<string> kDeleteNotImportedMediaByCollection{
    "-- name: DeleteNotImportedMediaByCollection :execrows\n"
    "DELETE FROM media WHERE local_bucket = ? AND state < 1\n"};
constexpr query::ExecRows<int64_t> kDeleteNotImportedMediaByType{
    "-- name: DeleteNotImportedMediaByType :execrows\n"
    "DELETE FROM media WHERE type = ? AND state < 1\n"};

}  // namespace

base::Result<Medium> MediaWriteQueries::InsertMediaUpload(
    const Ctx& ctx, const InsertMediaUploadParams& arg) const {
  return kInsertMediaUpload(Runner(), ctx, arg);
}
base::Result<Medium> MediaWriteQueries::InsertNotImportedItem(
    const Ctx& ctx, const InsertNotImportedItemParams& arg) const {
  return kInsertNotImportedItem(Runner(), ctx, arg);
}
base::Result<Medium> MediaWriteQueries::InsertRemoteMedia(
    const Ctx& ctx, const InsertRemoteMediaParams& arg) const {
  return kInsertRemoteMedia(Runner(), ctx, arg);
}
base::Result<Medium> MediaWriteQueries::InsertReceivedShareMedia(
    const Ctx& ctx, const InsertReceivedShareMediaParams& arg) const {
  return kInsertReceivedShareMedia(Runner(), ctx, arg);
}

base::Result<> MediaWriteQueries::MarkForUpload(const Ctx& ctx,
                                                const MarkForUploadParams& arg) const {
  return kMarkForUpload(Runner(), ctx, arg);
}
base::Result<> MediaWriteQueries::SwapNotUploadedBackupState(
    const Ctx& ctx, const SwapNotUploadedBackupStateParams& arg) const {
  return kSwapNotUploadedBackupState(Runner(), ctx, arg);
}
// Use SetLocalMediaState instead where an upload may finish meanwhile, since this write would
// replace the state that upload reached.
base::Result<> MediaWriteQueries::SetMediaState(const Ctx& ctx,
                                                const SetMediaStateParams& arg) const {
  return kSetMediaState(Runner(), ctx, arg);
}
base::Result<int64_t> MediaWriteQueries::SetLocalMediaState(const Ctx& ctx,
                                                            const SetMediaStateParams& arg) const {
  return kSetLocalMediaState(Runner(), ctx, arg);
}
base::Result<> MediaWriteQueries::UploadIncrementError(
    const Ctx& ctx, const UploadIncrementErrorParams& arg) const {
  return kUploadIncrementError(Runner(), ctx, arg);
}
// Leaves error_count alone, so a text can be set or cleared without counting as an attempt.
base::Result<> MediaWriteQueries::SetMediaErrorMessage(
    const Ctx& ctx, const SetMediaErrorMessageParams& arg) const {
  return kSetMediaErrorMessage(Runner(), ctx, arg);
}
// Applies to the whole table, whatever the state of a medium, and leaves the states themselves
// unchanged.
base::Result<> MediaWriteQueries::ResetUploadErrors(const Ctx& ctx) const {
  return kResetUploadErrors(Runner(), ctx);
}

base::Result<> MediaWriteQueries::EmptyTrash(const Ctx& ctx,
                                             const optional<base::Time>& updated_at) const {
  return kEmptyTrash(Runner(), ctx, updated_at);
}
base::Result<> MediaWriteQueries::TombstoneMediaById(const Ctx& ctx, int64_t id) const {
  return kTombstoneMediaById(Runner(), ctx, id);
}

base::Result<> MediaWriteQueries::SetImportData(const Ctx& ctx,
                                                const SetImportDataParams& arg) const {
  return kSetImportData(Runner(), ctx, arg);
}
base::Result<int64_t> MediaWriteQueries::SetRemoteMediaInformation(
    const Ctx& ctx, const SetRemoteMediaInformationParams& arg) const {
  return kSetRemoteMediaInformation(Runner(), ctx, arg);
}
// The CASE conditions read the row as it was before the update, so remote_id IS NULL still tests
// the old id although the same statement sets it. With version 3 and state 1 given, a row without
// an id at state 0 takes both; a row that already has this id at version 5 and state 2 keeps 5 and
// 2. A row with another service id gives 0.
base::Result<int64_t> MediaWriteQueries::SetUploadedMediaInformation(
    const Ctx& ctx, const SetUploadedMediaInformationParams& arg) const {
  return kSetUploadedMediaInformation(Runner(), ctx, arg);
}
base::Result<> MediaWriteQueries::UpdateMediaItem(const Ctx& ctx,
                                                  const UpdateMediaItemParams& arg) const {
  return kUpdateMediaItem(Runner(), ctx, arg);
}
// Does not raise the version, which is why settling a push also compares the record itself. An
// absent meta_data clears the record.
base::Result<int64_t> MediaWriteQueries::UpdateMetaData(const Ctx& ctx,
                                                        const UpdateMetaDataParams& arg) const {
  return kUpdateMetaData(Runner(), ctx, arg);
}
// Reports no row count, so a call for a shared or unknown medium looks the same as one that
// changed a row.
base::Result<> MediaWriteQueries::UpdateTimestamp(const Ctx& ctx,
                                                  const UpdateTimestampParams& arg) const {
  return kUpdateTimestamp(Runner(), ctx, arg);
}
// An absent reference detaches the medium from its local file; DeleteNotImportedItem can then no
// longer find it.
base::Result<> MediaWriteQueries::SetMediaLocalReference(
    const Ctx& ctx, const SetMediaLocalReferenceParams& arg) const {
  return kSetMediaLocalReference(Runner(), ctx, arg);
}
// The bucket is what DeleteNotImportedMediaByCollection selects by, so a medium not yet uploaded
// is afterwards deleted with its new bucket.
base::Result<> MediaWriteQueries::SetMediaLocalBucket(const Ctx& ctx,
                                                      const SetMediaLocalBucketParams& arg) const {
  return kSetMediaLocalBucket(Runner(), ctx, arg);
}
// The other hash keeps its value. When the content changed, both have to be written, here and in
// SetMediaXxh3, or together by SetImportData.
base::Result<> MediaWriteQueries::SetMediaSha1(const Ctx& ctx,
                                               const SetMediaSha1Params& arg) const {
  return kSetMediaSha1(Runner(), ctx, arg);
}
base::Result<> MediaWriteQueries::SetMediaXxh3(const Ctx& ctx,
                                               const SetMediaXxh3Params& arg) const {
  return kSetMediaXxh3(Runner(), ctx, arg);
}
// Changes only the local order: neither ts nor the dirty mark follows.
base::Result<> MediaWriteQueries::SetSortOrder(const Ctx& ctx,
                                               const SetSortOrderParams& arg) const {
  return kSetSortOrder(Runner(), ctx, arg);
}

// Takes rows with unsent edits and dirty tombstones as well, so whatever was not pushed is lost.
base::Result<> MediaWriteQueries::ClearAllMedias(const Ctx& ctx) const {
  return kClearAllMedias(Runner(), ctx);
}
base::Result<> MediaWriteQueries::ClearTombstoneMedia(const Ctx& ctx) const {
  return kClearTombstoneMedia(Runner(), ctx);
}
// Removes the row in any state and leaves no tombstone, so a later push has nothing from which to
// report the deletion.
base::Result<> MediaWriteQueries::DeleteMediaById(const Ctx& ctx, int64_t id) const {
  return kDeleteMediaById(Runner(), ctx, id);
}
// An absent id deletes nothing; in particular it does not select the local media that have no
// service id yet.
base::Result<> MediaWriteQueries::DeleteMediaByRemoteId(const Ctx& ctx,
                                                        const optional<string>& remote_id) const {
  return kDeleteMediaByRemoteId(Runner(), ctx, remote_id);
}
// The state is tested in the deletion itself, so a medium whose upload finishes just before keeps
// its row.
base::Result<> MediaWriteQueries::DeleteNotImportedItem(
    const Ctx& ctx, const optional<string>& local_reference) const {
  return kDeleteNotImportedItem(Runner(), ctx, local_reference);
}
// Matches the bucket name exactly, and states below 0 go as well as 0. Uploaded media of the
// bucket stay, so the count can be smaller than the number of media in it.
base::Result<int64_t> MediaWriteQueries::DeleteNotImportedMediaByCollection(
    const Ctx& ctx, const string& local_bucket) const {
  return kDeleteNotImportedMediaByCollection(Runner(), ctx, local_bucket);
}
base::Result<int64_t> MediaWriteQueries::DeleteNotImportedMediaByType(const Ctx& ctx,
                                                                      int64_t type) const {
  return kDeleteNotImportedMediaByType(Runner(), ctx, type);
}

}  // namespace brendolax::db
