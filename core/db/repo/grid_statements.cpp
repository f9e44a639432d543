/*
 * Builds the SQL texts that page, count and locate media in the timeline grid. Most of them wrap a
 * source query or a numbered head given by the caller, which is spliced in as SQL, while values go
 * through placeholders. The caller's text comes first, so its plain ? placeholders are numbered
 * before those added here. The plain collection and hour statements are built from fixed texts and
 * returned as views or a reference into storage that lasts as long as the program.
 */
#include "core/db/repo/grid_statements.h"

#include <fmt/format.h>

#include "core/db/repo/grid_source.h"
#include "core/db/sql/timeline_hour.h"

namespace brendolax::db {

namespace {

// Both paged statements over a source share this list, so they return the same nine columns in the
// same order; PlainCollectionSortRangePage repeats that order with the m. prefix.
constexpr std::string_view kMediaPageSelect =
    "SELECT\n\tid,\n\tts,\n\ttype,\n\tstate,\n\tliked,\n\thidden,\n\tmeta_data,\n\towner_id,\n"
    "\tlocal_size\n";

// A macro, so that the compiler can join it to the literals around it and both functions can
// return a view of static text. EXISTS yields a medium once however many link rows match, where a
// join would repeat it. INDEXED BY makes SQLite refuse the statement if it cannot use
// idx_sort_order, instead of choosing another plan.
#define BX_PLAIN_COLLECTION_RANGE            \
  "FROM media m INDEXED BY idx_sort_order\n" \
  "WHERE m.sort_order >= ?\n"                \
  "\tAND m.sort_order < ?\n"                 \
  "\tAND m.state <= 1\n"                     \
  "\tAND EXISTS (\n"                         \
  "\t\tSELECT 1\n"                           \
  "\t\tFROM collection_media cm\n"           \
  "\t\tWHERE cm.media_id = m.id\n"           \
  "\t\t\tAND cm.collection_id = ?\n"         \
  "\t\t\tAND cm.state = 0\n"                 \
  "\t)\n"                                    \
  "ORDER BY m.sort_order DESC\n"

// Names the caller's query "source", the table the statements then read from; the closing newline
// lets the next clause follow directly.
std::string WithSource(std::string_view source) {
  return fmt::format("WITH source AS (\n\t{}\n)\n", source);
}

}  // namespace

std::string_view PlainCollectionSortRangePage() {
  return "SELECT\n\tm.id,\n\tm.ts,\n\tm.type,\n\tm.state,\n\tm.liked,\n\tm.hidden,\n"
         "\tm.meta_data,\n\tm.owner_id,\n\tm.local_size \n" BX_PLAIN_COLLECTION_RANGE
         "LIMIT ? OFFSET ?";
}
std::string_view PlainCollectionSortRangeIds() {
  return "SELECT m.id \n" BX_PLAIN_COLLECTION_RANGE;
}

#undef BX_PLAIN_COLLECTION_RANGE

std::string_view TimelineHoursStatement() {
  return "SELECT hour, media, newest FROM timeline_hours ORDER BY hour DESC";
}
const std::string& TimelineHourMediaStatement() {
  // Numbered parameters let the hour be bound first although it stands last in the text. The sort
  // key bounds narrow the index walk, and the comparison with ?1 decides which media belong to the
  // hour. The text is formatted on the first call only, and the reference stays valid after that.
  static const std::string sql = fmt::format(
      "SELECT m.ts, m.sort_order FROM media m INDEXED BY idx_media_timeline\n"
      "WHERE m.sort_order >= ?2 AND m.sort_order < ?3\n"
      "\tAND m.state <= 1 AND m.hidden = 0 AND NOT m.from_share AND {} = ?1",
      TimelineHourSql("m.ts", "m.sort_order"));
  return sql;
}

// The source has to expose ts and sort_order, and `grouping` becomes part of the SQL text, so it
// must be an expression and not a value.
std::string GridStructureStatement(std::string_view source, std::string_view grouping) {
  // The order, meaningless to one aggregate row, leads the planner to the sort key's
  // indexes: the timeline's holds all the tally reads.
  return fmt::format(
      "{}SELECT bx_grid_sections(ts, sort_order, {})\nFROM source\nORDER BY sort_order DESC",
      WithSource(source), grouping);
}

// The head must define "positioned" with media_row, header_count and has_header. A header takes
// the index just before its medium: media_row 4 with header_count 2 puts the medium at 6 and, if
// has_header is 1, its header at 5. The range is applied after the union, so a page may begin with
// a medium whose header closed the page before.
std::string GridEntriesPageStatement(std::string_view head) {
  return fmt::format(
      "{}\nSELECT\n\tvisual_index,\n\tentry_type,\n\tanchor_ts,\n\tmedia_id,\n\tmedia_type,\n"
      "\tmedia_state,\n\tmedia_liked,\n\tmedia_hidden,\n\tmedia_meta_data\nFROM (\n"
      "\tSELECT\n\t\tmedia_row + header_count - 1 AS visual_index,\n"
      "\t\t'header' AS entry_type,\n"
      "\t\tCASE WHEN bucket = '' THEN NULL ELSE ts END AS anchor_ts,\n\t\tNULL AS media_id,\n"
      "\t\tNULL AS media_type,\n\t\tNULL AS media_state,\n\t\tNULL AS media_liked,\n"
      "\t\tNULL AS media_hidden,\n\t\tNULL AS media_meta_data\n\tFROM positioned\n"
      "\tWHERE has_header = 1\n\n\tUNION ALL\n\n"
      "\tSELECT\n\t\tmedia_row + header_count AS visual_index,\n\t\t'media' AS entry_type,\n"
      "\t\tts AS anchor_ts,\n\t\tid AS media_id,\n\t\ttype AS media_type,\n"
      "\t\tstate AS media_state,\n\t\tliked AS media_liked,\n\t\thidden AS media_hidden,\n"
      "\t\tmeta_data AS media_meta_data\n\tFROM positioned\n)\n"
      "WHERE visual_index >= ? AND visual_index < ?\nORDER BY visual_index\n",
      head);
}

// Headers use up indexes but return no row, so a range can give fewer ids than its length: with a
// header at 5 and its medium at 6, the range 5 to 7 gives one id.
std::string GridVisualRangeIdsStatement(std::string_view head) {
  return fmt::format(
      "{}\nSELECT id\nFROM positioned\n"
      "WHERE media_row + header_count >= ? AND media_row + header_count < ?\n"
      "ORDER BY media_row + header_count\n",
      head);
}

// Uses the media formula of GridEntriesPageStatement, which must stay the same in all three; an id
// outside the head gives no row.
std::string GridVisualIndexStatement(std::string_view head) {
  return fmt::format(
      "{}\nSELECT media_row + header_count\nFROM positioned\nWHERE id = ?\nLIMIT 1\n", head);
}

// An empty condition drops both the WHERE and its line break. Any placeholder inside `condition`
// would have to be bound after the source's values and before limit and offset.
std::string GridMediaPageStatement(std::string_view source, std::string_view condition,
                                   std::string_view order) {
  return fmt::format("{}{}FROM source\n{}{}{}ORDER BY {}\nLIMIT ? OFFSET ?", WithSource(source),
                     kMediaPageSelect, condition.empty() ? "" : "WHERE ", condition,
                     condition.empty() ? "" : "\n", order);
}

std::string GridDatedCountStatement(std::string_view source) {
  return fmt::format("{}SELECT COUNT(*)\nFROM source\nWHERE {}", WithSource(source), kGridDated);
}

// sort_order is filtered and ordered on but not returned, so the source must still supply it. The
// upper bound is exclusive, which keeps adjoining ranges from sharing a medium.
std::string GridSortRangePageStatement(std::string_view source) {
  return fmt::format(
      "{}{}FROM source\nWHERE sort_order >= ? AND sort_order < ?\nORDER BY sort_order DESC\n"
      "LIMIT ? OFFSET ?",
      WithSource(source), kMediaPageSelect);
}

std::string GridSortRangeIdsStatement(std::string_view source) {
  return fmt::format(
      "{}SELECT id\nFROM source\nWHERE sort_order >= ? AND sort_order < ?\n"
      "ORDER BY sort_order DESC",
      WithSource(source));
}

// Each run draws a new order, and a source with fewer than n photos returns all of them.
std::string GridRandomCandidatesStatement(std::string_view source) {
  return fmt::format(
      "{}SELECT id, local_reference, ts\nFROM source\n"
      "WHERE source.type = 0 OR source.type = 2\nORDER BY RANDOM()\nLIMIT ?",
      WithSource(source));
}

}  // namespace brendolax::db
