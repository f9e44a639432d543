/*
 * Runs the sync_folder statements, each a constexpr descriptor that ties the SQL text to its
 * parameter and result types. The methods only pass Runner(), the context and their argument to
 * the matching descriptor and return what it gives. The insert and the reads name the same columns
 * through one macro, so they all deliver a SyncFolder of the same shape. Parameters fill the ?
 * marks by position, which makes the order in each struct's Fields() part of its statement.
 */
#include "core/db/queries/sync_folder_queries.h"

namespace brendolax::db {

namespace {

using std::string;
using Ctx = base::Context;

// The names and their order have to fit the way a SyncFolder is read from a row, so a new column
// must be added to both. As a macro of string literals it merges into the constexpr SQL texts; it
// is undefined again after the last of them.
#define BX_SYNC_FOLDER_COLUMNS                                                     \
  "id, directory, status, last_scan, image_count, video_count, live_photo_count, " \
  "ignored_count, enabled"

// Only the directory and the enabled flag come from the caller, as the first and last of the eight
// values; the rest are fixed starting values. RETURNING hands back the stored row with its new id,
// so no second read is needed.
constexpr query::One<SyncFolder, InsertSyncFolderParams> kInsertSyncFolder{
    "-- name: InsertSyncFolder :one\n"
    "INSERT INTO sync_folder (directory, status, last_scan, image_count, video_count,"
    " live_photo_count, ignored_count, enabled) VALUES (?,'NEW', NULL, 0,0,0,0, ?)"
    " RETURNING " BX_SYNC_FOLDER_COLUMNS "\n"};
constexpr query::One<SyncFolder, int64_t> kGetSyncFolder{
    "-- name: GetSyncFolder :one\n"
    "SELECT " BX_SYNC_FOLDER_COLUMNS " FROM sync_folder WHERE id = ?\n"};
// The comparison respects case: with "/Photos" stored, "/photos" finds no row and the call ends in
// the no-rows error.
constexpr query::One<SyncFolder, string> kGetSyncFolderByName{
    "-- name: GetSyncFolderByName :one\n"
    "SELECT " BX_SYNC_FOLDER_COLUMNS " FROM sync_folder WHERE directory = ?\n"};
// There is no ORDER BY, so callers cannot count on an order of the rows.
constexpr query::Many<SyncFolder> kGetSyncFolders{
    "-- name: GetSyncFolders :many\n"
    "SELECT " BX_SYNC_FOLDER_COLUMNS " FROM sync_folder\n"};
// The new value is bound first and the id last, as in the other updates by id below.
constexpr query::Exec<UpdateSyncFolderStatusParams> kUpdateSyncFolderStatus{
    "-- name: UpdateSyncFolderStatus :exec\n"
    "UPDATE sync_folder SET status = ? WHERE id = ?\n"};
// An absent last_scan writes NULL, which puts one folder in the state that ResetLastScan gives to
// all.
constexpr query::Exec<UpdateSyncFolderLastScanParams> kUpdateSyncFolderLastScan{
    "-- name: UpdateSyncFolderLastScan :exec\n"
    "UPDATE sync_folder set last_scan = ? WHERE id = ?\n"};
// Replaces the four counts together and adds nothing to the old ones. A count the caller leaves
// out of the params is written as its default, 0.
constexpr query::Exec<UpdateSyncFolderCountsParams> kUpdateSyncFolderCounts{
    "-- name: UpdateSyncFolderCounts :exec\n"
    "UPDATE sync_folder SET image_count = ?, video_count = ?, live_photo_count = ?,"
    " ignored_count = ? WHERE id = ?\n"};
constexpr query::Exec<UpdateSyncFolderEnabledParams> kUpdateSyncFolderEnabled{
    "-- name: UpdateSyncFolderEnabled :exec\n"
    "UPDATE sync_folder SET enabled = ? WHERE id = ?\n"};
constexpr query::Exec<> kResetLastScan{
    "-- name: ResetLastScan :exec\n"
    "UPDATE sync_folder SET last_scan = NULL\n"};
constexpr query::Exec<int64_t> kDeleteSyncFolder{
    "-- name: DeleteSyncFolder :exec\n"
    "DELETE FROM sync_folder WHERE id = ?\n"};
constexpr query::Exec<string> kDeleteSyncFolderByName{
    "-- name: DeleteSyncFolderByName :exec\n"
    "DELETE FROM sync_folder WHERE directory = ?\n"};
constexpr query::Exec<> kClearAllSyncDirectories{
    "-- name: ClearAllSyncDirectories :exec\n"
    "DELETE FROM sync_folder\n"};
// The same SQL as kClearAllSyncDirectories, so a change to one has to be made to the other if the
// two methods are to stay equal.
constexpr query::Exec<> kClearSyncFolders{
    "-- name: ClearSyncFolders :exec\n"
    "DELETE FROM sync_folder\n"};

#undef BX_SYNC_FOLDER_COLUMNS

}  // namespace

base::Result<SyncFolder> SyncFolderQueries::InsertSyncFolder(
    const Ctx& ctx, const InsertSyncFolderParams& arg) const {
  return kInsertSyncFolder(Runner(), ctx, arg);
}
base::Result<SyncFolder> SyncFolderQueries::GetSyncFolder(const Ctx& ctx, int64_t id) const {
  return kGetSyncFolder(Runner(), ctx, id);
}
base::Result<SyncFolder> SyncFolderQueries::GetSyncFolderByName(const Ctx& ctx,
                                                                const string& directory) const {
  return kGetSyncFolderByName(Runner(), ctx, directory);
}
base::Result<std::vector<SyncFolder>> SyncFolderQueries::GetSyncFolders(const Ctx& ctx) const {
  return kGetSyncFolders(Runner(), ctx);
}
base::Result<> SyncFolderQueries::UpdateSyncFolderStatus(
    const Ctx& ctx, const UpdateSyncFolderStatusParams& arg) const {
  return kUpdateSyncFolderStatus(Runner(), ctx, arg);
}
base::Result<> SyncFolderQueries::UpdateSyncFolderLastScan(
    const Ctx& ctx, const UpdateSyncFolderLastScanParams& arg) const {
  return kUpdateSyncFolderLastScan(Runner(), ctx, arg);
}
base::Result<> SyncFolderQueries::UpdateSyncFolderCounts(
    const Ctx& ctx, const UpdateSyncFolderCountsParams& arg) const {
  return kUpdateSyncFolderCounts(Runner(), ctx, arg);
}
base::Result<> SyncFolderQueries::UpdateSyncFolderEnabled(
    const Ctx& ctx, const UpdateSyncFolderEnabledParams& arg) const {
  return kUpdateSyncFolderEnabled(Runner(), ctx, arg);
}
base::Result<> SyncFolderQueries::ResetLastScan(const Ctx& ctx) const {
  return kResetLastScan(Runner(), ctx);
}
// The result carries only success or an error, so a caller cannot tell from it whether a folder
// with this id existed.
base::Result<> SyncFolderQueries::DeleteSyncFolder(const Ctx& ctx, int64_t id) const {
  return kDeleteSyncFolder(Runner(), ctx, id);
}
base::Result<> SyncFolderQueries::DeleteSyncFolderByName(const Ctx& ctx,
                                                         const string& directory) const {
  return kDeleteSyncFolderByName(Runner(), ctx, directory);
}
base::Result<> SyncFolderQueries::ClearAllSyncDirectories(const Ctx& ctx) const {
  return kClearAllSyncDirectories(Runner(), ctx);
}
base::Result<> SyncFolderQueries::ClearSyncFolders(const Ctx& ctx) const {
  return kClearSyncFolders(Runner(), ctx);
}

}  // namespace brendolax::db
