/*
 * Keeps the SQL for the links between media and search labels, and runs it through descriptors
 * that tie each statement to its parameter and row types. A method hands the current runner, the
 * context and its arguments to one descriptor and returns the outcome unchanged. Values are
 * matched by position, so the order in Fields() and Columns() must follow the SQL text. A local
 * change is stored with dirty 1, found by the two pending reads, and settled by clearing dirty or
 * deleting the row.
 */
#include "core/db/queries/search_label_media_queries.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The columns of search_label in the order of SearchLabel, qualified with the table.
#define BX_QUALIFIED_LABEL_SELECT                                                       \
  "SELECT search_label.id, search_label.language, search_label.label_type, "            \
  "search_label.text, search_label.autocomplete_order, search_label.dirty, "            \
  "search_label.state, search_label.remote_id, search_label.visible FROM search_label " \
  "INNER JOIN search_label_media ON search_label.id = search_label_media.label_id"

// Language 0 matches whatever language is asked for: with language 2, labels of 2 and 0 come back,
// those of 3 do not. The parentheses matter, since AND binds tighter than OR: without them,
// neutral labels linked to other media would match too.
constexpr query::Many<SearchLabel, GetSearchLabelForMediaParams> kGetSearchLabelForMedia{
    "-- name: GetSearchLabelForMedia :many\n" BX_QUALIFIED_LABEL_SELECT
    " WHERE search_label_media.media_id = ? and (search_label.language = ?"
    " or search_label.language = 0) and search_label.visible = true"
    " and search_label.text != '' and search_label_media.state = 0\n"};
// Filters on the medium alone, so a relation already marked removed (state 1) still returns its
// label.
constexpr query::Many<SearchLabel, int64_t> kGetAllSearchLabelForMedia{
    "-- name: GetAllSearchLabelForMedia :many\n" BX_QUALIFIED_LABEL_SELECT
    " WHERE search_label_media.media_id = ?\n"};
// The join gives one row per dirty relation, so DISTINCT folds a medium with three of them into
// one row. Pending removals count too. Labels without a remote_id are not excluded here, so a
// listed medium may get an empty list from GetPendingSearchLabelsForMedia.
constexpr query::Many<GetPendingSearchTagMediaRow> kGetPendingSearchTagMedia{
    "-- name: GetPendingSearchTagMedia :many\n"
    "SELECT DISTINCT m.id, m.meta_data FROM media m"
    " INNER JOIN search_label_media slm ON m.id = slm.media_id"
    " INNER JOIN search_label sl ON slm.label_id = sl.id"
    " WHERE slm.dirty = 1 AND sl.label_type != 0\n"};
// relation_state stands last because Columns() appends it to the label's own fields; the label's
// state, before it, is a different value. A relation whose label has no remote_id is left out but
// stays dirty, so it turns up once the label has one.
constexpr query::Many<GetPendingSearchLabelsForMediaRow, int64_t> kGetPendingSearchLabelsForMedia{
    "-- name: GetPendingSearchLabelsForMedia :many\n"
    "SELECT sl.id, sl.language, sl.label_type, sl.text, sl.autocomplete_order, sl.dirty,"
    " sl.state, sl.remote_id, sl.visible, slm.state AS relation_state FROM search_label sl"
    " INNER JOIN search_label_media slm ON sl.id = slm.label_id"
    " WHERE slm.media_id = ? AND slm.dirty = 1 AND sl.label_type != 0"
    " AND sl.remote_id IS NOT NULL\n"};

// A relation from the service (dirty 0) never takes back a change made here that is
// still to be sent (a pending deletion).
constexpr query::Exec<InsertMediaSearchTagParams> kInsertMediaSearchTag{
    "-- name: InsertMediaSearchTag :exec\n"
    "INSERT INTO search_label_media (media_id, label_id, dirty) VALUES(?,?,?)"
    " ON CONFLICT (media_id, label_id) DO UPDATE SET state = 0, dirty = excluded.dirty"
    " WHERE search_label_media.state != 0"
    " AND (excluded.dirty = 1 OR search_label_media.dirty = 0)\n"};
// Clears dirty and leaves state alone. On a removed relation this would leave state 1 with dirty
// 0, a row the pending reads no longer find, so a finished removal is settled by deleting the row
// instead.
constexpr query::Exec<MediaLabelPair> kSetRemoteMediaSearchTagClean{
    "-- name: SetRemoteMediaSearchTagClean :exec\n"
    "UPDATE search_label_media SET dirty = 0 WHERE media_id = ? AND label_id = ?\n"};
// Deletes the row whatever its state or dirty, leaving nothing for the pending reads to report.
constexpr query::Exec<MediaLabelPair> kRemoveMediaSearchTag{
    "-- name: RemoveMediaSearchTag :exec\n"
    "DELETE FROM search_label_media WHERE media_id = ? AND label_id = ?\n"};
// Keeps the rows so that the pending read can report them with relation_state 1. Deleting them
// here would lose the removal before the metadata record has taken it.
constexpr query::Exec<MediaLabelTypeParams> kMarkDeletedMediaSearchTagsForCategory{
    "-- name: MarkDeletedMediaSearchTagsForCategory :exec\n"
    "UPDATE search_label_media SET state = 1, dirty = 1 WHERE media_id = ? AND EXISTS ("
    " SELECT 1 FROM search_label WHERE search_label.id = search_label_media.label_id"
    " AND search_label.label_type = ? )\n"};
// Selects the same rows as the statement above but drops them at once, including changes still
// pending.
constexpr query::Exec<MediaLabelTypeParams> kPurgeMediaSearchTagsForCategory{
    "-- name: PurgeMediaSearchTagsForCategory :exec\n"
    "DELETE FROM search_label_media WHERE media_id = ? AND EXISTS ("
    " SELECT 1 FROM search_label WHERE search_label.id = search_label_media.label_id"
    " AND search_label.label_type = ? )\n"};
// Covers all media. It finds the relations through search_label, so it has to run while the labels
// of that type still exist.
constexpr query::Exec<int64_t> kDeleteMediaRelationsForLabelType{
    "-- name: DeleteMediaRelationsForLabelType :exec\n"
    "DELETE FROM search_label_media WHERE label_id IN"
    " (SELECT id FROM search_label WHERE label_type = ?)\n"};
// Without a WHERE clause this empties the table, pending changes included; media and labels stay.
constexpr query::Exec<> kResetIndexLabelMedia{
    "-- name: ResetIndexLabelMedia :exec\n"
    "DELETE FROM search_label_media\n"};

constexpr query::Many<SearchLabelMedium> kDumpSearchLabelMedia{
    "-- name: DumpSearchLabelMedia :many\n"
    "SELECT media_id, label_id, dirty, state FROM search_label_media\n"};
// The left joins keep media without labels. GROUP_CONCAT gives NULL for those, which COALESCE
// turns into the empty text. Labels "cat" and "sea" give "cat, sea", though SQLite does not
// promise that order. Removed relations are included, as state is not tested.
constexpr query::Many<SearchLabelMediaDumpRow> kSearchLabelMediaDump{
    "-- name: SearchLabelMediaDump :many\n"
    "SELECT m.id AS media_id, m.local_reference,"
    " COALESCE(GROUP_CONCAT(sl.text, ', '), '') AS labels FROM media m"
    " LEFT JOIN search_label_media slm ON m.id = slm.media_id"
    " LEFT JOIN search_label sl ON slm.label_id = sl.id GROUP BY m.id\n"};

#undef BX_QUALIFIED_LABEL_SELECT

}  // namespace

base::Result<std::vector<SearchLabel>> SearchLabelMediaQueries::GetSearchLabelForMedia(
    const Ctx& ctx, const GetSearchLabelForMediaParams& arg) const {
  return kGetSearchLabelForMedia(Runner(), ctx, arg);
}
base::Result<std::vector<SearchLabel>> SearchLabelMediaQueries::GetAllSearchLabelForMedia(
    const Ctx& ctx, int64_t media_id) const {
  return kGetAllSearchLabelForMedia(Runner(), ctx, media_id);
}
base::Result<std::vector<GetPendingSearchTagMediaRow>>
SearchLabelMediaQueries::GetPendingSearchTagMedia(const Ctx& ctx) const {
  return kGetPendingSearchTagMedia(Runner(), ctx);
}
base::Result<std::vector<GetPendingSearchLabelsForMediaRow>>
SearchLabelMediaQueries::GetPendingSearchLabelsForMedia(const Ctx& ctx, int64_t media_id) const {
  return kGetPendingSearchLabelsForMedia(Runner(), ctx, media_id);
}

// A conflict that the statement's WHERE turns down is no error: the row just stays. A stored pair
// with state 1 and dirty 1 ignores an insert with dirty 0, but becomes state 0, dirty 1 when given
// dirty 1. With state 1 and dirty 0 stored, either value revives it.
base::Result<> SearchLabelMediaQueries::InsertMediaSearchTag(
    const Ctx& ctx, const InsertMediaSearchTagParams& arg) const {
  return kInsertMediaSearchTag(Runner(), ctx, arg);
}
base::Result<> SearchLabelMediaQueries::SetRemoteMediaSearchTagClean(
    const Ctx& ctx, const SetRemoteMediaSearchTagCleanParams& arg) const {
  return kSetRemoteMediaSearchTagClean(Runner(), ctx, arg);
}
base::Result<> SearchLabelMediaQueries::RemoveMediaSearchTag(
    const Ctx& ctx, const RemoveMediaSearchTagParams& arg) const {
  return kRemoveMediaSearchTag(Runner(), ctx, arg);
}
base::Result<> SearchLabelMediaQueries::MarkDeletedMediaSearchTagsForCategory(
    const Ctx& ctx, const MarkDeletedMediaSearchTagsForCategoryParams& arg) const {
  return kMarkDeletedMediaSearchTagsForCategory(Runner(), ctx, arg);
}
base::Result<> SearchLabelMediaQueries::PurgeMediaSearchTagsForCategory(
    const Ctx& ctx, const PurgeMediaSearchTagsForCategoryParams& arg) const {
  return kPurgeMediaSearchTagsForCategory(Runner(), ctx, arg);
}
base::Result<> SearchLabelMediaQueries::DeleteMediaRelationsForLabelType(const Ctx& ctx,
                                                                         int64_t label_type) const {
  return kDeleteMediaRelationsForLabelType(Runner(), ctx, label_type);
}
base::Result<> SearchLabelMediaQueries::ResetIndexLabelMedia(const Ctx& ctx) const {
  return kResetIndexLabelMedia(Runner(), ctx);
}

base::Result<std::vector<SearchLabelMedium>> SearchLabelMediaQueries::DumpSearchLabelMedia(
    const Ctx& ctx) const {
  return kDumpSearchLabelMedia(Runner(), ctx);
}
base::Result<std::vector<SearchLabelMediaDumpRow>> SearchLabelMediaQueries::SearchLabelMediaDump(
    const Ctx& ctx) const {
  return kSearchLabelMediaDump(Runner(), ctx);
}

}  // namespace brendolax::db
