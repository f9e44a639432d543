/*
 * Stores collection memberships and keeps their sync flags right between local edits, pushes and
 * what the service lists. A local edit marks its row dirty, GetDirtyCollectionMedia hands marked
 * rows to a push, and ResetCollectionMediaDirty clears the mark afterwards. The two RemoteInfo
 * statements write the service's version of a membership, and the update among them keeps a local
 * change that is still pending. Each method passes its arguments to a constexpr descriptor;
 * parameters bind by position, and the order of the two ids differs between statements, so each
 * parameter type has to follow its own SQL.
 */
#include "core/db/queries/collection_media_queries.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The names are unqualified, so this list suits only statements on the one table. The join in
// GetDirtyCollectionMedia spells its columns out, since remote_id and state exist in more than one
// of its tables.
#define BX_MEMBERSHIP_COLUMNS \
  "media_id, collection_id, remote_id, dirty, state, updated_at, version"

constexpr query::One<CollectionMedium, CollectionMediaPair>
    kFindCollectionMediaByCollectionIdMediaId{
        "-- name: FindCollectionMediaByCollectionIdMediaId :one\n"
        "SELECT " BX_MEMBERSHIP_COLUMNS
        " FROM collection_media WHERE collection_id = ? and media_id = ?\n"};
// A pair is stored at most once, so the ordering has nothing to choose between and this finds the
// same row as the statement above.
constexpr query::One<CollectionMedium, CollectionMediaPair> kGetCollectionMedia{
    "-- name: GetCollectionMedia :one\n"
    "SELECT " BX_MEMBERSHIP_COLUMNS
    " FROM collection_media WHERE collection_id = ? and media_id = ? ORDER BY updated_at DESC\n"};
// Has no state filter: memberships taken out are listed too.
constexpr query::Many<CollectionMedium> kDumpCollectionMedia{
    "-- name: DumpCollectionMedia :many\n"
    "SELECT " BX_MEMBERSHIP_COLUMNS " FROM collection_media\n"};
// Tests the membership's state alone, so the collections of a trashed medium are still returned.
constexpr query::Many<int64_t, int64_t> kGetCollectionForMedia{
    "-- name: GetCollectionForMedia :many\n"
    "SELECT collection_id FROM collection_media WHERE media_id = ? and state = 0\n"};
// A membership whose medium is not on the service yet is left out but keeps its mark, so a later
// call returns it once the medium is uploaded. The inner joins supply both keys and both remote
// ids in the same read.
constexpr query::Many<GetDirtyCollectionMediaRow, int64_t> kGetDirtyCollectionMedia{
    "-- name: GetDirtyCollectionMedia :many\n"
    "SELECT cm.media_id, cm.collection_id, cm.remote_id, cm.dirty, cm.state, cm.updated_at,"
    " cm.version, c.key as collection_key, c.remote_id as collection_remote_id,"
    " m.key as media_key, m.remote_id as media_remote_id FROM collection_media cm\n"
    "INNER JOIN collection c ON c.id = cm.collection_id\n"
    "INNER JOIN media m on m.id = cm.media_id\n"
    "WHERE cm.dirty = 1 and cm.state = ? and m.state > 0 ORDER BY cm.updated_at DESC\n"};

constexpr query::Many<int64_t, GetCoverMediaIdsParams> kGetCoverMediaIds{
    "-- name: GetCoverMediaIds :many\n"
    "SELECT media_id FROM collection_media WHERE state = 0 AND collection_id = ?"
    " ORDER BY updated_at DESC LIMIT ?\n"};
// Rows are filtered before they are numbered, so unsuitable media use up no places: if the two
// newest of six members are hidden, the other four are still returned. The numbering restarts for
// each collection, and the test on rn sits outside because a window result cannot be used in the
// WHERE of its own SELECT.
constexpr query::Many<GetAllCoverMediaIdsRow> kGetAllCoverMediaIds{
    "-- name: GetAllCoverMediaIds :many\n"
    "SELECT collection_id, media_id FROM (\n"
    "    SELECT collection_media.collection_id, collection_media.media_id, ROW_NUMBER() OVER"
    " (PARTITION BY collection_media.collection_id ORDER BY collection_media.updated_at DESC)"
    " as rn\n"
    "    FROM collection_media\n"
    "    INNER JOIN media ON media.id = collection_media.media_id\n"
    "    WHERE collection_media.state = 0 AND media.state < 2 AND media.hidden = 0\n"
    ") WHERE rn <= 4\n"};
// A collection with nothing to count has no row here, so callers have to read a missing id as 0.
// Hidden media are counted, though they are not offered as covers above.
constexpr query::Many<GetCollectionMediaCountRow> kGetCollectionMediaCount{
    "-- name: GetCollectionMediaCount :many\n"
    "SELECT collection_id, COUNT(*) as media_count FROM collection_media cm\n"
    "INNER JOIN media m ON m.id = cm.media_id\n"
    "WHERE cm.state = 0 AND m.state <= 1 GROUP BY collection_id\n"};
// Without grouping there is one row whatever matches, so an empty or unknown collection gives 0
// and not a missing row.
constexpr query::One<int64_t, int64_t> kGetCollectionMediaCountForId{
    "-- name: GetCollectionMediaCountForId :one\n"
    "SELECT COUNT(*) as media_count FROM collection_media cm\n"
    "INNER JOIN media m ON cm.media_id = m.id\n"
    "WHERE collection_id = ? AND cm.state = 0 AND m.state <= 1\n"};

// The state is left to the column's default, and the row starts dirty at version 0 so that the
// next push picks it up.
constexpr query::Exec<AddMediaToCollectionParams> kAddMediaToCollection{
    "-- name: AddMediaToCollection :exec\n"
    "INSERT INTO collection_media (collection_id, media_id, version, updated_at, dirty)"
    " VALUES (?,?,0,?, 1)\n"};
// Marks the row dirty even if it already holds the given state. This is the way to bring back a
// membership that was taken out, as its row still exists and a second insert would fail.
constexpr query::Exec<SetCollectionMediaStateParams> kSetCollectionMediaState{
    "-- name: SetCollectionMediaState :exec\n"
    "UPDATE collection_media SET dirty = 1, updated_at = ?, state = ?"
    " where media_id = ? and collection_id = ?\n"};
// Has the effect of the statement above with state 1, but binds the collection before the medium.
constexpr query::Exec<RemoveMediaFromCollectionParams> kRemoveMediaFromCollection{
    "-- name: RemoveMediaFromCollection :exec\n"
    "UPDATE collection_media SET state = 1, dirty = 1, updated_at = ?"
    " where collection_id = ? AND media_id = ?\n"};
// Both clear the mark only while the row holds the state pushed: a removal made during the
// push of the addition stays pending, and is sent by the next push.
constexpr query::Exec<ResetCollectionMediaDirtyParams> kResetCollectionMediaDirty{
    "-- name: ResetCollectionMediaDirty :exec\n"
    "UPDATE collection_media SET dirty = 0 WHERE media_id = ? AND collection_id = ?"
    " AND state = ?\n"};
// Inserts and reads back in one statement. A pair already stored in any state violates the
// constraint, so a known membership has to go through SetCollectionMediaRemoteInfo.
constexpr query::One<CollectionMedium, InsertCollectionMediaRemoteInfoParams>
    kInsertCollectionMediaRemoteInfo{
        "-- name: InsertCollectionMediaRemoteInfo :one\n"
        "INSERT INTO collection_media (collection_id, media_id, state, version, updated_at, dirty)"
        " VALUES(?,?,?,?,?,0)\n"
        "RETURNING " BX_MEMBERSHIP_COLUMNS "\n"};
// The expressions read the row as it was before the update. A dirty row in state 1 that receives
// state 0 keeps state 1 and its mark, so the local removal is still pushed; a dirty row already in
// the received state becomes clean; a clean row takes the received state. Version and time are
// taken in each case. The subquery names the parameters so that the state, used several times, is
// bound once.
constexpr query::Exec<SetCollectionMediaRemoteInfoParams> kSetCollectionMediaRemoteInfo{
    "-- name: SetCollectionMediaRemoteInfo :exec\n"
    "UPDATE collection_media SET"
    " state = CASE WHEN dirty AND state != p.pushed THEN state ELSE p.pushed END,"
    " version = p.version, updated_at = p.updated_at, dirty = dirty AND state != p.pushed"
    " FROM (SELECT ? AS pushed, ? AS version, ? AS updated_at) AS p"
    " WHERE collection_id = ? AND media_id = ?\n"};
// Drops the row itself, and with it any pending mark, so a removal that still has to be pushed
// must use RemoveMediaFromCollection.
constexpr query::Exec<MediaCollectionPair> kDeleteCollectionMedia{
    "-- name: DeleteCollectionMedia :exec\n"
    "DELETE FROM collection_media WHERE media_id = ? and collection_id = ?\n"};
constexpr query::Exec<> kClearCollectionMedia{
    "-- name: ClearCollectionMedia :exec\n"
    "DELETE FROM collection_media\n"};

#undef BX_MEMBERSHIP_COLUMNS

}  // namespace

base::Result<CollectionMedium> CollectionMediaQueries::FindCollectionMediaByCollectionIdMediaId(
    const Ctx& ctx, const FindCollectionMediaByCollectionIdMediaIdParams& arg) const {
  return kFindCollectionMediaByCollectionIdMediaId(Runner(), ctx, arg);
}
base::Result<CollectionMedium> CollectionMediaQueries::GetCollectionMedia(
    const Ctx& ctx, const GetCollectionMediaParams& arg) const {
  return kGetCollectionMedia(Runner(), ctx, arg);
}
base::Result<std::vector<CollectionMedium>> CollectionMediaQueries::DumpCollectionMedia(
    const Ctx& ctx) const {
  return kDumpCollectionMedia(Runner(), ctx);
}
base::Result<std::vector<int64_t>> CollectionMediaQueries::GetCollectionForMedia(
    const Ctx& ctx, int64_t media_id) const {
  return kGetCollectionForMedia(Runner(), ctx, media_id);
}
base::Result<std::vector<GetDirtyCollectionMediaRow>>
CollectionMediaQueries::GetDirtyCollectionMedia(const Ctx& ctx, int64_t state) const {
  return kGetDirtyCollectionMedia(Runner(), ctx, state);
}

base::Result<std::vector<int64_t>> CollectionMediaQueries::GetCoverMediaIds(
    const Ctx& ctx, const GetCoverMediaIdsParams& arg) const {
  return kGetCoverMediaIds(Runner(), ctx, arg);
}
base::Result<std::vector<GetAllCoverMediaIdsRow>> CollectionMediaQueries::GetAllCoverMediaIds(
    const Ctx& ctx) const {
  return kGetAllCoverMediaIds(Runner(), ctx);
}
// Only collections with at least one counted member appear in the result.
base::Result<std::vector<GetCollectionMediaCountRow>>
CollectionMediaQueries::GetCollectionMediaCount(const Ctx& ctx) const {
  return kGetCollectionMediaCount(Runner(), ctx);
}
base::Result<int64_t> CollectionMediaQueries::GetCollectionMediaCountForId(
    const Ctx& ctx, int64_t collection_id) const {
  return kGetCollectionMediaCountForId(Runner(), ctx, collection_id);
}

// The caller's updated_at also decides the covers: both cover queries order by it, so a newly
// added medium with the latest time becomes the first candidate.
base::Result<> CollectionMediaQueries::AddMediaToCollection(
    const Ctx& ctx, const AddMediaToCollectionParams& arg) const {
  return kAddMediaToCollection(Runner(), ctx, arg);
}
base::Result<> CollectionMediaQueries::SetCollectionMediaState(
    const Ctx& ctx, const SetCollectionMediaStateParams& arg) const {
  return kSetCollectionMediaState(Runner(), ctx, arg);
}
base::Result<> CollectionMediaQueries::RemoveMediaFromCollection(
    const Ctx& ctx, const RemoveMediaFromCollectionParams& arg) const {
  return kRemoveMediaFromCollection(Runner(), ctx, arg);
}
// Success does not show that the mark was cleared: a row whose state changed since the push
// matches nothing and stays dirty, and that is no error.
base::Result<> CollectionMediaQueries::ResetCollectionMediaDirty(
    const Ctx& ctx, const ResetCollectionMediaDirtyParams& arg) const {
  return kResetCollectionMediaDirty(Runner(), ctx, arg);
}
base::Result<CollectionMedium> CollectionMediaQueries::InsertCollectionMediaRemoteInfo(
    const Ctx& ctx, const InsertCollectionMediaRemoteInfoParams& arg) const {
  return kInsertCollectionMediaRemoteInfo(Runner(), ctx, arg);
}
base::Result<> CollectionMediaQueries::SetCollectionMediaRemoteInfo(
    const Ctx& ctx, const SetCollectionMediaRemoteInfoParams& arg) const {
  return kSetCollectionMediaRemoteInfo(Runner(), ctx, arg);
}
base::Result<> CollectionMediaQueries::DeleteCollectionMedia(
    const Ctx& ctx, const DeleteCollectionMediaParams& arg) const {
  return kDeleteCollectionMedia(Runner(), ctx, arg);
}
// Removes memberships in every state, including those with changes not pushed yet.
base::Result<> CollectionMediaQueries::ClearCollectionMedia(const Ctx& ctx) const {
  return kClearCollectionMedia(Runner(), ctx);
}

}  // namespace brendolax::db
