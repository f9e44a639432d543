/*
 * Runs the SQL statements on search_label, and two existence checks on search_label_media. Each
 * statement is a constant that ties its text to its parameter and row types, and each method
 * passes Runner(), the context and its argument to one such constant. Values are bound by
 * position, so the order in a parameter struct's Fields() has to agree with the placeholders in
 * the text. The statements that return labels all give the same columns in the same order. The
 * texts for deleting a label and for marking it clean come from the header.
 */
#include "core/db/queries/search_label_queries.h"

namespace brendolax::db {

namespace {

using std::optional;
using std::string;
using Ctx = base::Context;
using Labels = base::Result<std::vector<SearchLabel>>;

// The column list shared by the label selects. It ends without a space, so the text that follows
// has to begin with one. The name line before it has to end in a newline, because an SQL comment
// runs to the end of its line and would otherwise swallow the statement.
#define BX_LABEL_SELECT \
  "SELECT id, language, label_type, text, autocomplete_order, dirty, state, remote_id, visible"

// In SQL a comparison with NULL is never true, so an absent id finds nothing, not even the labels
// whose remote_id is NULL.
constexpr query::One<SearchLabel, optional<string>> kFindSearchLabelByRemoteId{
    "-- name: FindSearchLabelByRemoteId :one\n" BX_LABEL_SELECT
    " FROM search_label WHERE remote_id = ?\n"};
// The text comes before the type here, unlike in the insert and the update; Fields() of its
// parameters follows the same order.
constexpr query::One<SearchLabel, FindSearchLabelExactMatchParams> kFindSearchLabelExactMatch{
    "-- name: FindSearchLabelExactMatch :one\n" BX_LABEL_SELECT
    " FROM search_label WHERE language = ? AND text = ? AND label_type = ?\n"};
constexpr query::One<int64_t, int64_t> kGetSearchLabelMediaCount{
    "-- name: GetSearchLabelMediaCount :one\n"
    "SELECT COUNT(*) FROM search_label_media WHERE label_id = ?\n"};
// EXISTS yields 0 or 1 and can stop at the first relation found, so this is cheaper than counting
// when only presence matters.
constexpr query::One<int64_t, int64_t> kSearchLabelHasMedia{
    "-- name: SearchLabelHasMedia :one\n"
    "SELECT EXISTS(SELECT media_id, label_id, dirty, state FROM search_label_media"
    " WHERE label_id = ?)\n"};

// For language 1 this gives the labels with language 1 or 0, never those with 2.
constexpr query::Many<SearchLabel, int64_t> kGetSearchLabels{
    "-- name: GetSearchLabels :many\n" BX_LABEL_SELECT
    " FROM search_label WHERE (language = ? OR language = 0) AND visible = TRUE AND state = 0\n"};
// The value is wrapped in percent signs: "be" becomes "%%be%%", where two signs match the same as
// one. An empty value therefore matches every text. The C++ literal holds two backslashes to give
// SQL one; a percent sign or underscore in the value is a wildcard unless that backslash precedes
// it. Visibility is not tested.
constexpr query::Many<SearchLabel, GetSearchLabelsLikeParams> kGetSearchLabelsLike{
    "-- name: GetSearchLabelsLike :many\n" BX_LABEL_SELECT
    " FROM search_label WHERE (language = ? OR language = 0)"
    " AND text LIKE CONCAT('%%',?,'%%') ESCAPE '\\' AND state = 0 ORDER BY autocomplete_order "
    "ASC\n"};
// Labels with equal autocomplete_order come in no fixed order, so the limit may cut between them
// either way. SQLite reads a negative limit as no limit.
constexpr query::Many<SearchLabel, GetAutoCompleteForCategoryParams> kGetAutoCompleteForCategory{
    "-- name: GetAutoCompleteForCategory :many\n" BX_LABEL_SELECT
    " from search_label WHERE label_type = ? AND (language = ? OR language = 0)"
    " ORDER BY autocomplete_order LIMIT ?\n"};
// GLOB has to match the whole text: "2024" passes, "202" and "12024" do not. With equal lengths,
// text order is also year order. Language is not tested, so the same year in two languages takes
// two places of the limit.
constexpr query::Many<SearchLabel, int64_t> kGetYearSearchLabels{
    "-- name: GetYearSearchLabels :many\n" BX_LABEL_SELECT
    " FROM search_label WHERE label_type = 0 AND text GLOB '[0-9][0-9][0-9][0-9]'"
    " AND visible = 1 ORDER BY text DESC LIMIT ?\n"};

// State and text are not tested, so placeholders and labels already marked deleted are returned
// too.
constexpr query::Many<SearchLabel> kGetNewLocalSearchLabels{
    "-- name: GetNewLocalSearchLabels :many\n" BX_LABEL_SELECT
    " FROM search_label WHERE remote_id IS NULL AND label_type != 0\n"};
// The test on remote_id is the opposite of the one for new labels, so no label is in both lists.
constexpr query::Many<SearchLabel> kGetLocallyModifiedSearchLabels{
    "-- name: GetLocallyModifiedSearchLabels :many\n" BX_LABEL_SELECT
    " FROM search_label WHERE dirty = 1 AND remote_id IS NOT NULL AND label_type != 0\n"};

// ON CONFLICT names no columns, so it answers any uniqueness conflict. An existing row is updated,
// not skipped, which also lets RETURNING give it back. "excluded" is the row that could not be
// inserted: visible 0 given against 1 stored stays 1. The dirty flag is not touched on that path,
// so a clean label stays clean.
constexpr query::One<SearchLabel, InsertSearchLabelParams> kInsertSearchLabel{
    "-- name: InsertSearchLabel :one\n"
    "INSERT INTO search_label (language,label_type,text,autocomplete_order,dirty,visible,"
    "updated_at) VALUES (?,?,?,?,1,?,?) ON CONFLICT DO UPDATE SET"
    " autocomplete_order = excluded.autocomplete_order,"
    " visible = (excluded.visible OR search_label.visible)"
    " RETURNING id, language, label_type, text, autocomplete_order, dirty, state, remote_id,"
    " visible\n"};
// Numbered placeholders let updated_at (?7) stand before id (?6) in the text while both follow the
// order of Fields(). The label becomes dirty even when the values equal the stored ones; state and
// remote_id are left alone.
constexpr query::Exec<UpdateSearchLabelParams> kUpdateSearchLabel{
    "-- name: UpdateSearchLabel :exec\n"
    "UPDATE search_label SET language = ?1, label_type = ?2, text = ?3,"
    " autocomplete_order = ?4, visible = ?5, dirty = 1, updated_at = ?7 WHERE id = ?6\n"};
// The label stays dirty, and its state stays, while it holds a change the service lacks:
// a deletion, or a text, order or visibility changed since the values given.
constexpr query::ExecRows<SetRemoteSearchLabelInfoParams> kSetRemoteSearchLabelInfo{
    "-- name: SetRemoteSearchLabelInfo :execrows\n"
    "UPDATE search_label SET remote_id = ?1, dirty = (dirty AND (state != 0 OR text != ?2"
    " OR autocomplete_order != ?3 OR visible != ?4)) WHERE id = ?5\n"};
// The row stays, with its remote_id, so that the push can still name the label to the service. The
// plain placeholders bind in text order: the time first, then the id.
constexpr query::Exec<MarkSearchLabelForDeletionParams> kMarkSearchLabelForDeletion{
    "-- name: MarkSearchLabelForDeletion :exec\n"
    "UPDATE search_label SET state = 1, dirty = true, updated_at = ? WHERE id = ?\n"};
// One remaining relation to any label of the type fails the whole statement, and then no label is
// deleted.
constexpr query::Exec<int64_t> kResetIndexForLabelType{
    "-- name: ResetIndexForLabelType :exec\n"
    "DELETE FROM search_label WHERE label_type = ?\n"};
constexpr query::Exec<> kResetIndexLabel{
    "-- name: ResetIndexLabel :exec\n"
    "DELETE FROM search_label\n"};

constexpr query::Many<SearchLabel> kSearchLabelDump{
    "-- name: SearchLabelDump :many\n" BX_LABEL_SELECT " FROM search_label\n"};

#undef BX_LABEL_SELECT

}  // namespace

base::Result<SearchLabel> SearchLabelQueries::FindSearchLabelByRemoteId(
    const Ctx& ctx, const optional<string>& remote_id) const {
  return kFindSearchLabelByRemoteId(Runner(), ctx, remote_id);
}
base::Result<SearchLabel> SearchLabelQueries::FindSearchLabelExactMatch(
    const Ctx& ctx, const FindSearchLabelExactMatchParams& arg) const {
  return kFindSearchLabelExactMatch(Runner(), ctx, arg);
}
base::Result<int64_t> SearchLabelQueries::GetSearchLabelMediaCount(const Ctx& ctx,
                                                                   int64_t label_id) const {
  return kGetSearchLabelMediaCount(Runner(), ctx, label_id);
}
base::Result<int64_t> SearchLabelQueries::SearchLabelHasMedia(const Ctx& ctx,
                                                              int64_t label_id) const {
  return kSearchLabelHasMedia(Runner(), ctx, label_id);
}

Labels SearchLabelQueries::GetSearchLabels(const Ctx& ctx, int64_t language) const {
  return kGetSearchLabels(Runner(), ctx, language);
}
Labels SearchLabelQueries::GetSearchLabelsLike(const Ctx& ctx,
                                               const GetSearchLabelsLikeParams& arg) const {
  return kGetSearchLabelsLike(Runner(), ctx, arg);
}
Labels SearchLabelQueries::GetAutoCompleteForCategory(
    const Ctx& ctx, const GetAutoCompleteForCategoryParams& arg) const {
  return kGetAutoCompleteForCategory(Runner(), ctx, arg);
}
Labels SearchLabelQueries::GetYearSearchLabels(const Ctx& ctx, int64_t limit) const {
  return kGetYearSearchLabels(Runner(), ctx, limit);
}

Labels SearchLabelQueries::GetNewLocalSearchLabels(const Ctx& ctx) const {
  return kGetNewLocalSearchLabels(Runner(), ctx);
}
Labels SearchLabelQueries::GetLocallyModifiedSearchLabels(const Ctx& ctx) const {
  return kGetLocallyModifiedSearchLabels(Runner(), ctx);
}

base::Result<SearchLabel> SearchLabelQueries::InsertSearchLabel(
    const Ctx& ctx, const InsertSearchLabelParams& arg) const {
  return kInsertSearchLabel(Runner(), ctx, arg);
}
base::Result<> SearchLabelQueries::UpdateSearchLabel(const Ctx& ctx,
                                                     const UpdateSearchLabelParams& arg) const {
  return kUpdateSearchLabel(Runner(), ctx, arg);
}
// The result counts the rows matched by id, so 0 means there is no such label and is not an error.
// A match counts as 1 even if the label stays dirty.
base::Result<int64_t> SearchLabelQueries::SetRemoteSearchLabelInfo(
    const Ctx& ctx, const SetRemoteSearchLabelInfoParams& arg) const {
  return kSetRemoteSearchLabelInfo(Runner(), ctx, arg);
}
// Clears dirty without comparing values or looking at state, so a label at the service leaves the
// list of modified labels even when it is marked deleted.
base::Result<> SearchLabelQueries::SetSearchLabelClean(const Ctx& ctx, int64_t id) const {
  return kSetSearchLabelClean(Runner(), ctx, id);
}
base::Result<> SearchLabelQueries::MarkSearchLabelForDeletion(
    const Ctx& ctx, const MarkSearchLabelForDeletionParams& arg) const {
  return kMarkSearchLabelForDeletion(Runner(), ctx, arg);
}
base::Result<> SearchLabelQueries::DeleteSearchLabel(const Ctx& ctx, int64_t id) const {
  return kDeleteSearchLabel(Runner(), ctx, id);
}
base::Result<> SearchLabelQueries::ResetIndexForLabelType(const Ctx& ctx,
                                                          int64_t label_type) const {
  return kResetIndexForLabelType(Runner(), ctx, label_type);
}
// The relations have to be emptied first, for instance with ResetIndexLabelMedia.
base::Result<> SearchLabelQueries::ResetIndexLabel(const Ctx& ctx) const {
  return kResetIndexLabel(Runner(), ctx);
}

Labels SearchLabelQueries::SearchLabelDump(const Ctx& ctx) const {
  return kSearchLabelDump(Runner(), ctx);
}

}  // namespace brendolax::db
