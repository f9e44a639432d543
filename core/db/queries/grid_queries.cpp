/*
 * Reads media and collection rows for the grid, the label searches and the library export, without
 * writing anything. Each statement is a compile-time constant that pairs SQL text with its
 * argument type and row type, and each GridQueries method hands Runner(), the context and its
 * arguments to the constant of the same name. Runner() is virtual, so the object behind the call
 * decides whether the statement runs on the main handle or inside a transaction. The methods keep
 * no state between calls and need no order. What separates the views is only their WHERE and ORDER
 * BY clauses.
 */
#include "core/db/queries/grid_queries.h"

#include "core/db/queries/medium_columns.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;
using MediaList = base::Result<std::vector<Medium>>;

// The first line is an SQL comment, so its newline must stay: without it the SELECT would belong
// to the comment. Adjacent literals are joined as they stand, which is why the text after the
// column macro begins with a space.
constexpr query::Many<Medium> kGetMediaGridMedia{
    "-- name: GetMediaGridMedia :many\n" BX_MEDIUM_SELECT
    " from media WHERE state <= 1 AND hidden = 0 AND NOT from_share ORDER BY sort_order DESC\n"};
// Must keep the filter and order of kGetMediaGridMedia, or pages would stop being slices of that
// list. Rows with equal sort_order have no fixed order between them.
constexpr query::Many<Medium, GetMediaGridMediaPageParams> kGetMediaGridMediaPage{
    "-- name: GetMediaGridMediaPage :many\n" BX_MEDIUM_SELECT
    " FROM media WHERE state <= 1 AND hidden = 0 AND NOT from_share ORDER BY sort_order DESC"
    " LIMIT ? OFFSET ?\n"};
// The state is matched exactly and replaces the `state <= 1` test, so passing 2 lists trashed
// media; hidden and shared media stay out whatever state is asked for.
constexpr query::Many<Medium, int64_t> kGetMediaGridMediaWhereState{
    "-- name: GetMediaGridMediaWhereState :many\n" BX_MEDIUM_SELECT
    " from media WHERE state = ? AND hidden = 0 AND NOT from_share ORDER BY sort_order DESC\n"};
// Has no from_share test, unlike its neighbours, so media of received shares appear here.
constexpr query::Many<Medium> kGetMediaGridMediaWhereStateNotUploaded{
    "-- name: GetMediaGridMediaWhereStateNotUploaded :many\n" BX_MEDIUM_SELECT
    " from media WHERE state < 1 AND hidden = 0 ORDER BY sort_order DESC\n"};
constexpr query::Many<Medium, int64_t> kGetMediaGridMediaWhereType{
    "-- name: GetMediaGridMediaWhereType :many\n" BX_MEDIUM_SELECT
    " from media WHERE state <= 1 AND hidden = 0 AND type= ? AND NOT from_share"
    " ORDER BY sort_order DESC\n"};
// The membership test `cm.state = 0` belongs in the ON clause. A medium whose only membership has
// state 1 then joins to nothing, gets a NULL cm.media_id and is listed. In the WHERE clause the
// test would reject exactly those NULL rows and the result would be empty.
constexpr query::Many<Medium> kGetMediaGridMediaWithoutCollection{
    "-- name: GetMediaGridMediaWithoutCollection :many\n"
    "SELECT " BX_MEDIUM_M_COLUMNS
    " FROM media m\n"
    "LEFT JOIN collection_media cm ON cm.media_id = m.id AND cm.state = 0\n"
    "WHERE cm.media_id IS NULL AND m.state <= 1 AND m.hidden = 0 AND NOT m.from_share\n"
    "ORDER BY m.sort_order DESC\n"};

// Tests neither hidden nor from_share, so a collection shows such members, while trashed ones
// (state 2) drop out.
constexpr query::Many<Medium, int64_t> kGetMediaForCollection{
    "-- name: GetMediaForCollection :many\n"
    "SELECT " BX_MEDIUM_M_COLUMNS
    " FROM media m INNER JOIN collection_media cm ON cm.media_id = m.id"
    " WHERE cm.collection_id = ? and cm.state = 0 and m.state <= 1 ORDER BY sort_order DESC\n"};
constexpr query::Many<Medium, int64_t> kGetMediaForLabelId{
    "-- name: GetMediaForLabelId :many\n"
    "SELECT DISTINCT " BX_MEDIUM_M_COLUMNS
    " FROM media m INNER JOIN search_label_media slm ON m.id = slm.media_id"
    " WHERE slm.label_id = ? AND m.state <= 2 AND m.hidden = 0 AND slm.state = 0"
    " ORDER BY m.ts DESC\n"};
// Two percent signs match the same as one, any run of characters. The SQL receives a single
// backslash as the escape character, so a bare % or _ in the text acts as a wildcard. DISTINCT
// keeps a medium with two matching labels, such as 'Cat' and 'caterpillar' for "cat", from
// appearing twice.
constexpr query::Many<Medium, Arg> kGetMediaWhereLabelLike{
    "-- name: GetMediaWhereLabelLike :many\n"
    "SELECT DISTINCT " BX_MEDIUM_M_COLUMNS
    " FROM media m INNER JOIN search_label_media stm ON m.id = stm.media_id"
    " INNER JOIN search_label st ON stm.label_id = st.id"
    " WHERE st.text LIKE CONCAT('%%',?,'%%') ESCAPE '\\' and m.state <= 2 and m.hidden = 0"
    " AND stm.state = 0 ORDER BY m.ts DESC\n"};
// Without a leading wildcard the pattern is anchored at the start of the label. Fields() supplies
// label_type first and the text second, matching the order of the question marks.
constexpr query::Many<Medium, GetMediaWhereTypeAndLabelStartsWithParams>
    kGetMediaWhereTypeAndLabelStartsWith{
        "-- name: GetMediaWhereTypeAndLabelStartsWith :many\n"
        "SELECT DISTINCT " BX_MEDIUM_M_COLUMNS
        " FROM media m INNER JOIN search_label_media stm ON m.id = stm.media_id"
        " INNER JOIN search_label st ON stm.label_id = st.id"
        " WHERE st.label_type = ? AND st.text LIKE CONCAT(?,'%%') ESCAPE '\\' and m.state <= 2"
        " and m.hidden = 0 AND stm.state = 0 ORDER BY m.ts DESC\n"};

// Gives one row per pair, so a medium in two collections comes back twice. Columns() of the row
// type appends the two collection fields last, as the SELECT does.
constexpr query::Many<GetCollectionMediaAssociationsRow> kGetCollectionMediaAssociations{
    "-- name: GetCollectionMediaAssociations :many\n"
    "SELECT m.id, m.remote_id, m.state, m.type, m.format, m.file_name, m.hidden,"
    " c.id as collection_id, c.name as collection_name FROM media m\n"
    "INNER JOIN collection_media cm on cm.media_id = m.id\n"
    "INNER JOIN collection c on cm.collection_id = c.id\n"
    "WHERE c.remote_id IS NOT NULL AND m.remote_id IS NOT NULL AND c.state = 0"
    " AND cm.state = 0 AND m.state IN (1,2)\n"};
// Uses the same outer join as kGetMediaGridMediaWithoutCollection, but keeps hidden, shared and
// trashed media.
constexpr query::Many<GetMediaWithoutCollectionRow> kGetMediaWithoutCollection{
    "-- name: GetMediaWithoutCollection :many\n"
    "SELECT m.id, m.remote_id, m.state, m.type, m.format, m.file_name, m.hidden FROM media m\n"
    "LEFT JOIN collection_media cm ON m.id = cm.media_id AND cm.state = 0\n"
    "WHERE cm.media_id IS NULL AND m.state IN (1,2)\n"};
// Has neither filter nor order, so callers must not rely on the sequence of rows.
constexpr query::Many<GetMediaIdAndSortOrderRow> kGetMediaIdAndSortOrder{
    "-- name: GetMediaIdAndSortOrder :many\n"
    "SELECT id, sort_order, ts FROM media\n"};

}  // namespace

MediaList GridQueries::GetMediaGridMedia(const Ctx& ctx) const {
  return kGetMediaGridMedia(Runner(), ctx);
}
MediaList GridQueries::GetMediaGridMediaPage(const Ctx& ctx,
                                             const GetMediaGridMediaPageParams& arg) const {
  return kGetMediaGridMediaPage(Runner(), ctx, arg);
}
MediaList GridQueries::GetMediaGridMediaWhereState(const Ctx& ctx, int64_t state) const {
  return kGetMediaGridMediaWhereState(Runner(), ctx, state);
}
MediaList GridQueries::GetMediaGridMediaWhereStateNotUploaded(const Ctx& ctx) const {
  return kGetMediaGridMediaWhereStateNotUploaded(Runner(), ctx);
}
MediaList GridQueries::GetMediaGridMediaWhereType(const Ctx& ctx, int64_t type) const {
  return kGetMediaGridMediaWhereType(Runner(), ctx, type);
}
MediaList GridQueries::GetMediaGridMediaWithoutCollection(const Ctx& ctx) const {
  return kGetMediaGridMediaWithoutCollection(Runner(), ctx);
}

MediaList GridQueries::GetMediaForCollection(const Ctx& ctx, int64_t collection_id) const {
  return kGetMediaForCollection(Runner(), ctx, collection_id);
}
MediaList GridQueries::GetMediaForLabelId(const Ctx& ctx, int64_t label_id) const {
  return kGetMediaForLabelId(Runner(), ctx, label_id);
}
MediaList GridQueries::GetMediaWhereLabelLike(const Ctx& ctx, const Arg& text) const {
  return kGetMediaWhereLabelLike(Runner(), ctx, text);
}
MediaList GridQueries::GetMediaWhereTypeAndLabelStartsWith(
    const Ctx& ctx, const GetMediaWhereTypeAndLabelStartsWithParams& arg) const {
  return kGetMediaWhereTypeAndLabelStartsWith(Runner(), ctx, arg);
}

base::Result<std::vector<GetCollectionMediaAssociationsRow>>
GridQueries::GetCollectionMediaAssociations(const Ctx& ctx) const {
  return kGetCollectionMediaAssociations(Runner(), ctx);
}
base::Result<std::vector<GetMediaWithoutCollectionRow>> GridQueries::GetMediaWithoutCollection(
    const Ctx& ctx) const {
  return kGetMediaWithoutCollection(Runner(), ctx);
}
base::Result<std::vector<GetMediaIdAndSortOrderRow>> GridQueries::GetMediaIdAndSortOrder(
    const Ctx& ctx) const {
  return kGetMediaIdAndSortOrder(Runner(), ctx);
}

}  // namespace brendolax::db
