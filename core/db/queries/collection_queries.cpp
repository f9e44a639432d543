/*
 * Holds the SQL of the collection statements as compile-time descriptors, one for each
 * CollectionQueries method. A descriptor names the row type it reads and the arguments it binds;
 * the method passes it Runner(), the context and its own argument. Placeholders are bound by
 * position, so the order of a params struct's Fields() has to match the question marks, and the
 * column lists have to match the order in which the row type reads them. Local edits set dirty in
 * the SQL itself, so callers need not pass it.
 */
#include "core/db/queries/collection_queries.h"

namespace brendolax::db {

namespace {

using std::optional;
using std::string;
using Ctx = base::Context;

// Every column of collection in the order of Collection's fields ("key" quoted, since
// it is a keyword).
#define BX_COLLECTION_COLUMNS                                                         \
  "id, name, remote_id, cover_media_id, dirty, updated_at, version, state, \"key\", " \
  "is_adhoc, owner_id, received_share, permission, share_id, share_link"
// A macro, because adjacent string literals then join into one constant statement. The inserts use
// the same column list after RETURNING, so they fill a Collection just as the selects do.
#define BX_COLLECTION_SELECT "SELECT " BX_COLLECTION_COLUMNS

// The same columns of collection c, then the owner's names from user u.
#define BX_COLLECTION_OWNER_SELECT                                                         \
  "SELECT c.id, c.name, c.remote_id, c.cover_media_id, c.dirty, c.updated_at, c.version, " \
  "c.state, c.\"key\", c.is_adhoc, c.owner_id, c.received_share, c.permission, "           \
  "c.share_id, c.share_link, u.first_name, u.last_name "                                   \
  "FROM collection c LEFT JOIN user u ON u.remote_id = c.owner_id"

// One yields a single row, Many a vector, Exec only success or failure, and ExecRows the number of
// rows changed, as the methods' return types show.
constexpr query::One<Collection, int64_t> kFindCollectionById{
    "-- name: FindCollectionById :one\n"
    "\n" BX_COLLECTION_SELECT " FROM collection WHERE id = ?\n"};
// In SQL remote_id = NULL is never true, so an absent id does not find the local collections whose
// remote_id is NULL; GetNewLocalCollections uses IS NULL for those.
constexpr query::One<Collection, optional<string>> kFindCollectionByRemoteId{
    "-- name: FindCollectionByRemoteId :one\n" BX_COLLECTION_SELECT
    " FROM collection WHERE remote_id = ?\n"};
// LOWER on both sides lets 'Trip' find 'TRIP'. Several rows can match, hence Many.
constexpr query::Many<Collection, string> kFindCollectionByName{
    "-- name: FindCollectionByName :many\n" BX_COLLECTION_SELECT
    " FROM collection WHERE LOWER(name) = LOWER(?)\n"};
constexpr query::Many<Collection> kGetDirtyCollections{
    "-- name: GetDirtyCollections :many\n" BX_COLLECTION_SELECT
    " FROM collection WHERE dirty = 1 ORDER BY updated_at\n"};
// Checks neither state nor dirty, so a collection deleted before its first push is returned as
// well.
constexpr query::Many<Collection> kGetNewLocalCollections{
    "-- name: GetNewLocalCollections :many\n" BX_COLLECTION_SELECT
    " FROM collection WHERE remote_id IS NULL ORDER BY updated_at\n"};
constexpr query::Many<Collection> kDumpCollections{
    "-- name: DumpCollections :many\n" BX_COLLECTION_SELECT " FROM collection\n"};

constexpr query::One<GetCollectionByIdRow, int64_t> kGetCollectionById{
    "-- name: GetCollectionById :one\n" BX_COLLECTION_OWNER_SELECT " WHERE id = ?\n"};
// The test state = 0 leaves out collections marked by DeleteRemoteCollection, whose rows stay in
// the table until they are deleted for good.
constexpr query::Many<GetCollectionsRow> kGetCollections{
    "-- name: GetCollections :many\n" BX_COLLECTION_OWNER_SELECT
    " WHERE state = 0 and is_adhoc = FALSE ORDER BY id DESC\n"};
// AND binds tighter than OR, so without the parentheses a row with permission 1 would pass even
// when deleted or ad hoc. A received share with permission 0 is left out; an own collection passes
// whatever its permission.
constexpr query::Many<GetWritableCollectionsRow> kGetWritableCollections{
    "-- name: GetWritableCollections :many\n" BX_COLLECTION_OWNER_SELECT
    " WHERE state = 0 and is_adhoc = FALSE and (not received_share or permission = 1)"
    " ORDER BY id DESC\n"};

// The fixed dirty value 1 puts the new row in GetDirtyCollections at once.
constexpr query::One<Collection, InsertLocalCollectionParams> kInsertLocalCollection{
    "-- name: InsertLocalCollection :one\n"
    "INSERT INTO collection(name, updated_at, key, dirty) VALUES (?,?,?,1)"
    " RETURNING " BX_COLLECTION_COLUMNS "\n"};
constexpr query::One<Collection, InsertRemoteCollectionParams> kInsertRemoteCollection{
    "-- name: InsertRemoteCollection :one\n"
    "INSERT INTO collection(name, remote_id, cover_media_id, key, updated_at, version, is_adhoc)"
    " VALUES (?,?,?,?,?,?,?) RETURNING " BX_COLLECTION_COLUMNS "\n"};
// The eleven placeholders take the seven collection fields, then the four of the share, in the
// order Fields() joins them; received_share and dirty are fixed in the SQL. A field added to
// InsertRemoteCollectionParams shifts the share's placeholders, so both inserts have to change
// together.
constexpr query::One<Collection, InsertReceivedShareParams> kInsertReceivedShare{
    "-- name: InsertReceivedShare :one\n"
    "INSERT INTO collection(name, remote_id, cover_media_id, key, updated_at, version, is_adhoc,"
    " owner_id, permission, share_id, share_link, received_share, dirty)"
    " VALUES (?,?,?,?,?,?,?,?,?,?,?,1,0) RETURNING " BX_COLLECTION_COLUMNS "\n"};

// Overwrites name and cover and clears dirty, so a pending local edit is lost; one that must
// survive goes through KeepCollectionEdit.
constexpr query::ExecRows<SetRemoteCollectionInfoParams> kSetRemoteCollectionInfo{
    "-- name: SetRemoteCollectionInfo :execrows\n"
    "UPDATE collection SET name = ?, cover_media_id = ?, updated_at = ?, version = ?,"
    " remote_id = ?, dirty = 0 WHERE id = ?\n"};
// Leaves name, cover and state as they are, so a pending rename or deletion is still there for the
// next push to send.
constexpr query::ExecRows<KeepCollectionEditParams> kKeepCollectionEdit{
    "-- name: KeepCollectionEdit :execrows\n"
    "UPDATE collection SET updated_at = ?, version = ?, remote_id = ?, dirty = 1 WHERE id = ?\n"};
constexpr query::ExecRows<SetReceivedShareInfoParams> kSetReceivedShareInfo{
    "-- name: SetReceivedShareInfo :execrows\n"
    "UPDATE collection SET name = ?, cover_media_id = ?, updated_at = ?, version = ?,"
    " remote_id = ?, permission = ?, dirty = 0 WHERE id = ?\n"};
constexpr query::Exec<UpdateCollectionNameParams> kUpdateCollectionName{
    "-- name: UpdateCollectionName :exec\n"
    "UPDATE collection SET name = ?, updated_at = ?, dirty = 1 WHERE id = ?"
    " AND NOT received_share\n"};
// For a received share with permission 0 both halves of the guard are false and nothing changes. A
// NULL permission ends the same way, since NULL = 1 is not true.
constexpr query::Exec<UpdateCollectionCoverParams> kUpdateCollectionCover{
    "-- name: UpdateCollectionCover :exec\n"
    "UPDATE collection SET cover_media_id = ?, updated_at = ?, dirty = 1 WHERE id = ?"
    " AND (NOT received_share OR permission = 1)\n"};
// Sets neither dirty nor updated_at, so storing the service's cover does not itself cause a push.
constexpr query::Exec<UpdateCollectionCoverRemoteParams> kUpdateCollectionCoverRemote{
    "-- name: UpdateCollectionCoverRemote :exec\n"
    "UPDATE collection SET cover_media_id = ? WHERE id = ?\n"};
// Collections not yet on the service are skipped; InsertLocalCollection already stored them dirty.
// The time is left alone, so a marked row is sorted in GetDirtyCollections by its earlier change.
constexpr query::Exec<optional<int64_t>> kMarkCollectionsDirtyByCoverMedia{
    "-- name: MarkCollectionsDirtyByCoverMedia :exec\n"
    "UPDATE collection SET dirty = 1 WHERE cover_media_id = ? AND remote_id IS NOT NULL"
    " AND dirty = 0\n"};
constexpr query::Exec<SetCollectionShareLinkParams> kSetCollectionShareLink{
    "-- name: SetCollectionShareLink :exec\n"
    "UPDATE collection SET share_link = ? WHERE id = ?\n"};
// Keeps the row because the deletion still has to be sent: state 1 hides it from GetCollections,
// and dirty 1 lists it in GetDirtyCollections.
constexpr query::Exec<DeleteRemoteCollectionParams> kDeleteRemoteCollection{
    "-- name: DeleteRemoteCollection :exec\n"
    "UPDATE collection SET updated_at = ?, dirty = 1, state = 1 WHERE id = ?\n"};
// Checks neither dirty nor state, so a change not yet pushed is lost with the row.
constexpr query::Exec<int64_t> kDeleteLocalCollection{
    "-- name: DeleteLocalCollection :exec\n"
    "DELETE FROM collection WHERE id = ?\n"};
constexpr query::Exec<> kClearLocalCollections{
    "-- name: ClearLocalCollections :exec\n"
    "DELETE FROM collection\n"};

#undef BX_COLLECTION_OWNER_SELECT
#undef BX_COLLECTION_SELECT
#undef BX_COLLECTION_COLUMNS

}  // namespace

base::Result<Collection> CollectionQueries::FindCollectionById(const Ctx& ctx, int64_t id) const {
  return kFindCollectionById(Runner(), ctx, id);
}
base::Result<Collection> CollectionQueries::FindCollectionByRemoteId(
    const Ctx& ctx, const optional<string>& remote_id) const {
  return kFindCollectionByRemoteId(Runner(), ctx, remote_id);
}
base::Result<std::vector<Collection>> CollectionQueries::FindCollectionByName(
    const Ctx& ctx, const string& name) const {
  return kFindCollectionByName(Runner(), ctx, name);
}
base::Result<std::vector<Collection>> CollectionQueries::GetDirtyCollections(const Ctx& ctx) const {
  return kGetDirtyCollections(Runner(), ctx);
}
base::Result<std::vector<Collection>> CollectionQueries::GetNewLocalCollections(
    const Ctx& ctx) const {
  return kGetNewLocalCollections(Runner(), ctx);
}
base::Result<std::vector<Collection>> CollectionQueries::DumpCollections(const Ctx& ctx) const {
  return kDumpCollections(Runner(), ctx);
}

// Filters on id alone, so deleted and ad hoc collections, which GetCollections leaves out, are
// found here.
base::Result<GetCollectionByIdRow> CollectionQueries::GetCollectionById(const Ctx& ctx,
                                                                        int64_t id) const {
  return kGetCollectionById(Runner(), ctx, id);
}
base::Result<std::vector<GetCollectionsRow>> CollectionQueries::GetCollections(
    const Ctx& ctx) const {
  return kGetCollections(Runner(), ctx);
}
base::Result<std::vector<GetWritableCollectionsRow>> CollectionQueries::GetWritableCollections(
    const Ctx& ctx) const {
  return kGetWritableCollections(Runner(), ctx);
}

base::Result<Collection> CollectionQueries::InsertLocalCollection(
    const Ctx& ctx, const InsertLocalCollectionParams& arg) const {
  return kInsertLocalCollection(Runner(), ctx, arg);
}
base::Result<Collection> CollectionQueries::InsertRemoteCollection(
    const Ctx& ctx, const InsertRemoteCollectionParams& arg) const {
  return kInsertRemoteCollection(Runner(), ctx, arg);
}
base::Result<Collection> CollectionQueries::InsertReceivedShare(
    const Ctx& ctx, const InsertReceivedShareParams& arg) const {
  return kInsertReceivedShare(Runner(), ctx, arg);
}

// A result of 0 tells the caller that no row has this id.
base::Result<int64_t> CollectionQueries::SetRemoteCollectionInfo(
    const Ctx& ctx, const SetRemoteCollectionInfoParams& arg) const {
  return kSetRemoteCollectionInfo(Runner(), ctx, arg);
}
base::Result<int64_t> CollectionQueries::KeepCollectionEdit(
    const Ctx& ctx, const KeepCollectionEditParams& arg) const {
  return kKeepCollectionEdit(Runner(), ctx, arg);
}
base::Result<int64_t> CollectionQueries::SetReceivedShareInfo(
    const Ctx& ctx, const SetReceivedShareInfoParams& arg) const {
  return kSetReceivedShareInfo(Runner(), ctx, arg);
}
// Success does not prove a rename: a received share is refused by the guard and reports success
// too.
base::Result<> CollectionQueries::UpdateCollectionName(
    const Ctx& ctx, const UpdateCollectionNameParams& arg) const {
  return kUpdateCollectionName(Runner(), ctx, arg);
}
base::Result<> CollectionQueries::UpdateCollectionCover(
    const Ctx& ctx, const UpdateCollectionCoverParams& arg) const {
  return kUpdateCollectionCover(Runner(), ctx, arg);
}
base::Result<> CollectionQueries::UpdateCollectionCoverRemote(
    const Ctx& ctx, const UpdateCollectionCoverRemoteParams& arg) const {
  return kUpdateCollectionCoverRemote(Runner(), ctx, arg);
}
base::Result<> CollectionQueries::MarkCollectionsDirtyByCoverMedia(
    const Ctx& ctx, const optional<int64_t>& cover_media_id) const {
  return kMarkCollectionsDirtyByCoverMedia(Runner(), ctx, cover_media_id);
}
base::Result<> CollectionQueries::SetCollectionShareLink(
    const Ctx& ctx, const SetCollectionShareLinkParams& arg) const {
  return kSetCollectionShareLink(Runner(), ctx, arg);
}
base::Result<> CollectionQueries::DeleteRemoteCollection(
    const Ctx& ctx, const DeleteRemoteCollectionParams& arg) const {
  return kDeleteRemoteCollection(Runner(), ctx, arg);
}
base::Result<> CollectionQueries::DeleteLocalCollection(const Ctx& ctx, int64_t id) const {
  return kDeleteLocalCollection(Runner(), ctx, id);
}
// Has no condition, so collections that were never pushed go as well.
base::Result<> CollectionQueries::ClearLocalCollections(const Ctx& ctx) const {
  return kClearLocalCollections(Runner(), ctx);
}

}  // namespace brendolax::db
