/*
 * Looks up, lists and counts rows of the media table; the statements are all SELECTs. Each is a
 * constant whose type tells how it is used: One yields a single value, Many a vector, and the
 * further type arguments describe what is bound. Each MediaLookupQueries method passes Runner(),
 * the context and its arguments to the constant of the same name, so the deriving class decides
 * which connection or transaction is read. The lists, pages and counts of one view repeat the same
 * WHERE clause by hand, so a change to one has to be made in the others.
 */
#include "core/db/queries/media_lookup_queries.h"

#include "core/db/queries/medium_columns.h"

namespace brendolax::db {

namespace {

using std::optional;
using std::string;
using Ctx = base::Context;
using MediaList = base::Result<std::vector<Medium>>;

constexpr query::One<Medium, int64_t> kFindMediaById{
    "-- name: FindMediaById :one\n" BX_MEDIUM_SELECT " FROM media WHERE id = ?\n"};
// If the argument is bound as NULL, no row matches, even one whose local_reference is NULL,
// because `= NULL` is never true in SQL. The same holds for the other lookups with optional
// arguments.
constexpr query::One<Medium, optional<string>> kFindMediaByLocalReference{
    "-- name: FindMediaByLocalReference :one\n" BX_MEDIUM_SELECT
    " FROM media WHERE local_reference = ?\n"};
constexpr query::One<Medium, optional<string>> kFindMediaByRemoteId{
    "-- name: FindMediaByRemoteId :one\n" BX_MEDIUM_SELECT " FROM media WHERE remote_id = ?\n"};
// Reads just this column, which spares loading the whole medium.
constexpr query::One<Bytes, int64_t> kGetMetaData{
    "-- name: GetMetaData :one\n"
    "SELECT meta_data FROM media WHERE id = ?\n"};

// Several media may share a hash, so this gives a list. There is no state filter: trashed media
// and those in state 3 are found too.
constexpr query::Many<Medium, optional<Bytes>> kFindMediaBySha1{
    "-- name: FindMediaBySha1 :many\n" BX_MEDIUM_SELECT " FROM media WHERE sha1 = ?\n"};
constexpr query::Many<Medium, optional<int64_t>> kFindMediaByXXH3{
    "-- name: FindMediaByXXH3 :many\n" BX_MEDIUM_SELECT " FROM media WHERE xxh3 = ?\n"};
// Only requires a remote id. A medium that also has a local reference is still returned.
constexpr query::Many<Medium, optional<Bytes>> kFindNonLocalBySha1{
    "-- name: FindNonLocalBySha1 :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE sha1 = ? AND remote_id IS NOT NULL\n"};
// Here the local reference must be absent as well. `state >= 1` lets trashed media (2) and state 3
// through, so callers that want neither must check the state.
constexpr query::Many<Medium, string> kFindRemoteOnlyByFileName{
    "-- name: FindRemoteOnlyByFileName :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE file_name = ? AND remote_id IS NOT NULL AND local_reference IS NULL"
    " AND state >= 1\n"};
// The parentheses matter because AND binds tighter than OR. One hash is enough to be listed, so a
// row may lack either sha1 or xxh3, though not both.
constexpr query::Many<GetMediaHashesRow> kGetMediaHashes{
    "-- name: GetMediaHashes :many\n"
    "SELECT id, sha1, xxh3 FROM media WHERE (state == 1 OR state == 2)"
    " AND (sha1 IS NOT NULL OR xxh3 IS NOT NULL)\n"};
// The columns are written out, without from_share, and read into a row type of their own. Keep the
// list and that type's columns in step when either changes. xxh3 is selected although the filter
// makes it NULL in each row.
constexpr query::Many<GetItemsWithoutXxh3Row> kGetItemsWithoutXxh3{
    "-- name: GetItemsWithoutXxh3 :many\n"
    "SELECT id, sha1, ts, remote_id, local_reference, local_size, key, meta_data, type, state,"
    " updated_at, file_name, sort_order, error_count, version, format, error_message,"
    " local_bucket, liked, hidden, dirty, xxh3\n"
    "FROM media WHERE xxh3 IS NULL AND (state == 1 OR state == 2) AND meta_data IS NOT NULL\n"};

// Applies no filter and no order, so trashed, hidden and shared media are included.
constexpr query::Many<Medium> kGetAllMedia{"-- name: GetAllMedia :many\n" BX_MEDIUM_SELECT
                                           " FROM media\n"};
constexpr query::Many<Medium, int64_t> kGetAllMediaWithState{
    "-- name: GetAllMediaWithState :many\n" BX_MEDIUM_SELECT " FROM media WHERE state = ?\n"};
// Uploaded and trashed media, as long as they have a remote id.
constexpr query::Many<Medium> kGetDownloadableMedia{
    "-- name: GetDownloadableMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state in (1,2) AND remote_id IS NOT NULL\n"};
// Wider than kGetDownloadableMedia: `state < 3` also admits states below 1, so a medium at -5 with
// a remote id is listed here but not there. Only ids are read.
constexpr query::Many<int64_t> kGetCacheableMedia{
    "-- name: GetCacheableMedia :many\n"
    "SELECT id FROM media WHERE remote_id IS NOT NULL and state < 3\n"};
// Looks at the dirty flag and the remote id alone; a trashed medium with unsent changes is
// included.
constexpr query::Many<Medium> kGetLocallyModifiedMedia{
    "-- name: GetLocallyModifiedMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE dirty = 1 AND remote_id IS NOT NULL\n"};
constexpr query::Many<Medium> kGetLocalAvailableMedia{
    "-- name: GetLocalAvailableMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE local_reference IS NOT NULL\n"};
// The element type is optional although the WHERE clause rules NULL out, so no element is empty.
// DISTINCT folds media that share a reference into one entry.
constexpr query::Many<optional<string>> kGetAllLocalIdentifiers{
    "-- name: GetAllLocalIdentifiers :many\n"
    "SELECT DISTINCT local_reference FROM media WHERE local_reference IS NOT NULL\n"};
// Decided by the local reference and `state < 1`; the remote id is not consulted.
constexpr query::Many<Medium> kGetLocalOnlyItems{
    "-- name: GetLocalOnlyItems :many\n" BX_MEDIUM_SELECT
    " from media where local_reference IS NOT NULL AND state < 1 order by sort_order DESC\n"};
// Tests the state only and not error_count, so a medium at -5 with no errors is listed. Hidden and
// shared media are included.
constexpr query::Many<Medium> kGetFailedMedia{
    "-- name: GetFailedMedia :many\n" BX_MEDIUM_SELECT
    " FROM media where state < 1 order by sort_order DESC\n"};
// The counterpart that goes by errors: any medium with error_count above 0, whatever its state.
constexpr query::Many<Medium> kGetFailedUploads{
    "-- name: GetFailedUploads :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE error_count > 0 order by sort_order desc\n"};
// Tests neither state nor hidden, so a liked medium stays in this list after it is hidden or
// trashed.
constexpr query::Many<Medium> kGetLikedMedia{
    "-- name: GetLikedMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE liked = 1 AND NOT from_share ORDER BY sort_order DESC\n"};
// Takes any state, so hidden media that are also trashed appear here.
constexpr query::Many<Medium> kGetHiddenMedia{
    "-- name: GetHiddenMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE hidden = 1 AND NOT from_share ORDER BY sort_order DESC\n"};
constexpr query::Many<Medium> kGetTrashedMedia{
    "-- name: GetTrashedMedia :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state = 2 AND NOT from_share ORDER BY sort_order DESC\n"};
// Lists media in states -5 to 2 that have metadata but no active label of the given type. A medium
// labelled only with type 3 is listed when type 0 is asked for, and one whose label link has a
// state other than 0 counts as unlabelled. The subselect must not yield a NULL media_id: NOT IN
// would then be true for no row.
constexpr query::Many<Medium, int64_t> kGetNotIndexedMediaItems{
    "-- name: GetNotIndexedMediaItems :many\n"
    "SELECT " BX_MEDIUM_M_COLUMNS
    " FROM media m WHERE m.state > -6 AND m.state < 3 AND m.meta_data IS NOT NULL"
    " AND NOT from_share AND ID NOT IN (SELECT media_id FROM search_label_media slm"
    " INNER JOIN search_label sl ON sl.id = slm.label_id WHERE sl.label_type = ?"
    " AND slm.state = 0)\n"};

// Filter and order repeat kGetLikedMedia, so that a page is a slice of the full list. The hidden
// and trashed pages below mirror their lists in the same way. LIMIT takes the first bound value
// and OFFSET the second.
constexpr query::Many<Medium, PageParams> kGetLikedMediaPage{
    "-- name: GetLikedMediaPage :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE liked = 1 AND NOT from_share ORDER BY sort_order DESC LIMIT ? OFFSET ?\n"};
constexpr query::Many<Medium, PageParams> kGetHiddenMediaPage{
    "-- name: GetHiddenMediaPage :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE hidden = 1 AND NOT from_share ORDER BY sort_order DESC LIMIT ? OFFSET ?\n"};
constexpr query::Many<Medium, PageParams> kGetTrashedMediaPage{
    "-- name: GetTrashedMediaPage :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state = 2 AND NOT from_share ORDER BY sort_order DESC LIMIT ? OFFSET ?\n"};
// Pages by id instead of OFFSET: the caller passes the last id it saw. With ids 4, 7 and 9 and a
// limit of 2, starting after 0 gives 4 and 7, and starting after 7 gives 9. Items that leave state
// -5 between calls therefore do not shift the next page. The ascending order is essential to this.
// Values bind in the order error limit, type, id, row limit.
constexpr query::Many<Medium, GetUnfinishedItemsParams> kGetUnfinishedItems{
    "-- name: GetUnfinishedItems :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state = -5 AND remote_id IS NULL AND error_count < ? AND type = ?"
    " AND id > ? ORDER BY id ASC LIMIT ?\n"};
// The error bound is exclusive: 3 admits media with 0, 1 or 2 errors. The remote id is not tested.
constexpr query::Many<Medium, GetUploadsParams> kGetUploads{
    "-- name: GetUploads :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state == ? AND error_count < ? ORDER BY sort_order DESC\n"};

// Repeats the filter of the timeline list and its pages in grid_queries.cpp; if they drift apart,
// the total no longer fits the pages.
constexpr query::One<int64_t> kCountMediaGridMedia{
    "-- name: CountMediaGridMedia :one\n"
    "SELECT COUNT(*) FROM media WHERE state <= 1 AND hidden = 0 AND NOT from_share\n"};
// Counts what kGetLikedMedia lists, trashed and hidden media included.
constexpr query::One<int64_t> kCountLikedMedia{
    "-- name: CountLikedMedia :one\n"
    "SELECT COUNT(*) FROM media WHERE liked = 1 AND NOT from_share\n"};
constexpr query::One<int64_t> kCountHiddenMedia{
    "-- name: CountHiddenMedia :one\n"
    "SELECT COUNT(*) FROM media WHERE hidden = 1 AND NOT from_share\n"};
constexpr query::One<int64_t> kCountTrashedMedia{
    "-- name: CountTrashedMedia :one\n"
    "SELECT COUNT(*) FROM media WHERE state = 2 AND NOT from_share\n"};
// INTEGER is merely the column's alias here, not a cast. Hidden and shared media are counted, so
// the number can exceed what the grid shows for the type.
constexpr query::One<int64_t, int64_t> kGetMediaCount{
    "-- name: GetMediaCount :one\n"
    "SELECT COUNT(*) AS INTEGER FROM media WHERE state = 1 AND type = ?\n"};
// Has no remote id test, unlike kGetUnfinishedItems, so it can be higher than the number of items
// that paging returns.
constexpr query::One<int64_t, int64_t> kCountUnfinishedItems{
    "-- name: CountUnfinishedItems :one\n"
    "SELECT COUNT(*) FROM media WHERE state = -5 and error_count < ?\n"};
// Binds the error limit before the type, and like the count above it ignores the remote id.
constexpr query::One<int64_t, CountUnfinishedItemsByTypeParams> kCountUnfinishedItemsByType{
    "-- name: CountUnfinishedItemsByType :one\n"
    "SELECT COUNT(*) FROM media WHERE state = -5 AND error_count < ? AND type = ?\n"};
// Adds the remote id test, so it counts across all types what kGetUnfinishedItems would page
// through with the same error limit.
constexpr query::One<int64_t, int64_t> kGetUploadCount{
    "-- name: GetUploadCount :one\n"
    "SELECT COUNT(*) AS INTEGER FROM media WHERE remote_id IS NULL AND state = -5"
    " AND error_count < ?\n"};

}  // namespace

base::Result<Medium> MediaLookupQueries::FindMediaById(const Ctx& ctx, int64_t id) const {
  return kFindMediaById(Runner(), ctx, id);
}
// Takes an optional to match the nullable column; an empty value is no way to ask for media
// without a local reference.
base::Result<Medium> MediaLookupQueries::FindMediaByLocalReference(
    const Ctx& ctx, const optional<string>& local_reference) const {
  return kFindMediaByLocalReference(Runner(), ctx, local_reference);
}
base::Result<Medium> MediaLookupQueries::FindMediaByRemoteId(
    const Ctx& ctx, const optional<string>& remote_id) const {
  return kFindMediaByRemoteId(Runner(), ctx, remote_id);
}
base::Result<Bytes> MediaLookupQueries::GetMetaData(const Ctx& ctx, int64_t id) const {
  return kGetMetaData(Runner(), ctx, id);
}

MediaList MediaLookupQueries::FindMediaBySha1(const Ctx& ctx, const optional<Bytes>& sha1) const {
  return kFindMediaBySha1(Runner(), ctx, sha1);
}
MediaList MediaLookupQueries::FindMediaByXXH3(const Ctx& ctx, const optional<int64_t>& xxh3) const {
  return kFindMediaByXXH3(Runner(), ctx, xxh3);
}
MediaList MediaLookupQueries::FindNonLocalBySha1(const Ctx& ctx,
                                                 const optional<Bytes>& sha1) const {
  return kFindNonLocalBySha1(Runner(), ctx, sha1);
}
MediaList MediaLookupQueries::FindRemoteOnlyByFileName(const Ctx& ctx,
                                                       const string& file_name) const {
  return kFindRemoteOnlyByFileName(Runner(), ctx, file_name);
}
base::Result<std::vector<GetMediaHashesRow>> MediaLookupQueries::GetMediaHashes(
    const Ctx& ctx) const {
  return kGetMediaHashes(Runner(), ctx);
}
base::Result<std::vector<GetItemsWithoutXxh3Row>> MediaLookupQueries::GetItemsWithoutXxh3(
    const Ctx& ctx) const {
  return kGetItemsWithoutXxh3(Runner(), ctx);
}

MediaList MediaLookupQueries::GetAllMedia(const Ctx& ctx) const {
  return kGetAllMedia(Runner(), ctx);
}
// Matches one exact state and applies none of the grid's filters, so hidden and shared media are
// returned as well.
MediaList MediaLookupQueries::GetAllMediaWithState(const Ctx& ctx, int64_t state) const {
  return kGetAllMediaWithState(Runner(), ctx, state);
}
MediaList MediaLookupQueries::GetDownloadableMedia(const Ctx& ctx) const {
  return kGetDownloadableMedia(Runner(), ctx);
}
base::Result<std::vector<int64_t>> MediaLookupQueries::GetCacheableMedia(const Ctx& ctx) const {
  return kGetCacheableMedia(Runner(), ctx);
}
MediaList MediaLookupQueries::GetLocallyModifiedMedia(const Ctx& ctx) const {
  return kGetLocallyModifiedMedia(Runner(), ctx);
}
MediaList MediaLookupQueries::GetLocalAvailableMedia(const Ctx& ctx) const {
  return kGetLocalAvailableMedia(Runner(), ctx);
}
base::Result<std::vector<optional<string>>> MediaLookupQueries::GetAllLocalIdentifiers(
    const Ctx& ctx) const {
  return kGetAllLocalIdentifiers(Runner(), ctx);
}
MediaList MediaLookupQueries::GetLocalOnlyItems(const Ctx& ctx) const {
  return kGetLocalOnlyItems(Runner(), ctx);
}
MediaList MediaLookupQueries::GetFailedMedia(const Ctx& ctx) const {
  return kGetFailedMedia(Runner(), ctx);
}
MediaList MediaLookupQueries::GetFailedUploads(const Ctx& ctx) const {
  return kGetFailedUploads(Runner(), ctx);
}
MediaList MediaLookupQueries::GetLikedMedia(const Ctx& ctx) const {
  return kGetLikedMedia(Runner(), ctx);
}
MediaList MediaLookupQueries::GetHiddenMedia(const Ctx& ctx) const {
  return kGetHiddenMedia(Runner(), ctx);
}
MediaList MediaLookupQueries::GetTrashedMedia(const Ctx& ctx) const {
  return kGetTrashedMedia(Runner(), ctx);
}
// Asks about one label type at a time, so a medium can be missing for one type and already covered
// for another.
MediaList MediaLookupQueries::GetNotIndexedMediaItems(const Ctx& ctx, int64_t label_type) const {
  return kGetNotIndexedMediaItems(Runner(), ctx, label_type);
}

MediaList MediaLookupQueries::GetLikedMediaPage(const Ctx& ctx,
                                                const GetLikedMediaPageParams& arg) const {
  return kGetLikedMediaPage(Runner(), ctx, arg);
}
MediaList MediaLookupQueries::GetHiddenMediaPage(const Ctx& ctx,
                                                 const GetHiddenMediaPageParams& arg) const {
  return kGetHiddenMediaPage(Runner(), ctx, arg);
}
MediaList MediaLookupQueries::GetTrashedMediaPage(const Ctx& ctx,
                                                  const GetTrashedMediaPageParams& arg) const {
  return kGetTrashedMediaPage(Runner(), ctx, arg);
}
// To walk through all items, repeat the call with the id of the last medium received until the
// list comes back empty.
MediaList MediaLookupQueries::GetUnfinishedItems(const Ctx& ctx,
                                                 const GetUnfinishedItemsParams& arg) const {
  return kGetUnfinishedItems(Runner(), ctx, arg);
}
MediaList MediaLookupQueries::GetUploads(const Ctx& ctx, const GetUploadsParams& arg) const {
  return kGetUploads(Runner(), ctx, arg);
}

base::Result<int64_t> MediaLookupQueries::CountMediaGridMedia(const Ctx& ctx) const {
  return kCountMediaGridMedia(Runner(), ctx);
}
base::Result<int64_t> MediaLookupQueries::CountLikedMedia(const Ctx& ctx) const {
  return kCountLikedMedia(Runner(), ctx);
}
base::Result<int64_t> MediaLookupQueries::CountHiddenMedia(const Ctx& ctx) const {
  return kCountHiddenMedia(Runner(), ctx);
}
base::Result<int64_t> MediaLookupQueries::CountTrashedMedia(const Ctx& ctx) const {
  return kCountTrashedMedia(Runner(), ctx);
}
base::Result<int64_t> MediaLookupQueries::GetMediaCount(const Ctx& ctx, int64_t type) const {
  return kGetMediaCount(Runner(), ctx, type);
}
// `error_count` is an upper limit, not a value to match: items with exactly that many errors are
// left out, and 0 counts nothing unless stored counts are negative.
base::Result<int64_t> MediaLookupQueries::CountUnfinishedItems(const Ctx& ctx,
                                                               int64_t error_count) const {
  return kCountUnfinishedItems(Runner(), ctx, error_count);
}
base::Result<int64_t> MediaLookupQueries::CountUnfinishedItemsByType(
    const Ctx& ctx, const CountUnfinishedItemsByTypeParams& arg) const {
  return kCountUnfinishedItemsByType(Runner(), ctx, arg);
}
// The argument is the same exclusive limit as in CountUnfinishedItems, so pass both the same value
// when comparing their results.
base::Result<int64_t> MediaLookupQueries::GetUploadCount(const Ctx& ctx,
                                                         int64_t error_count) const {
  return kGetUploadCount(Runner(), ctx, error_count);
}

}  // namespace brendolax::db
