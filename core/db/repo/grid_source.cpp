/*
 * Turns a grid context into SQL text and the values to bind; nothing is run here.
 * GridSourceQueryColumns picks the source by the trimmed query: a collection or the timeline when
 * it is empty, then the fixed ids, the on-this-day grid, the ids with a number, and free text for
 * whatever is left. The other builders wrap such a source: GridBucketExpr and GridDisplayOrder
 * give the section key and the order, GridRankedColumns numbers the media by them, and
 * GridPositionedCTE adds the headers. The source, the key and the order must come from the same
 * context, or the numbering will not fit the media.
 */
#include "core/db/repo/grid_source.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <optional>

#include "core/base/format.h"
#include "core/db/sql/like_pattern.h"
#include "core/utils/time/date_query.h"

namespace brendolax::db {

namespace {

// Returns a view into `s`, so the text behind it must outlive the result. For " a b " the first
// kept character is at 1 and the last at 3, which gives 3 - 1 + 1 = 3 characters, "a b".
std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  // Without this return, text of white space alone would reach substr with npos, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The tail after "SELECT <columns> " of the grids whose id is fixed, and what they bind.
struct FixedSource {
  std::string_view query;
  bool distinct;
  std::string_view tail;
  // The value for the one placeholder in `tail`; empty when the tail has none. The two must agree,
  // or the statement gets the wrong number of values.
  std::optional<int64_t> arg;
};

constexpr std::string_view kVisibleOfType =
    "FROM media m WHERE m.state <= 1 AND m.hidden = 0 AND m.type = ? AND NOT m.from_share";

// Each id is matched whole. The 5000 in the largest grid repeats kGridLargestLimit, so the two
// must change together. In the unsorted grid the test of cm.state belongs to the join: in the
// WHERE clause it would reject the very rows that have no collection.
constexpr std::array kFixedSources = {
    FixedSource{kGridQueryVideos, false, kVisibleOfType, 1},
    FixedSource{kGridQueryPhotos, false, kVisibleOfType, 0},
    FixedSource{kGridQueryMotionPhotos, false, kVisibleOfType, 2},
    FixedSource{kGridQueryLargest, false,
                "FROM media m\n"
                "WHERE m.state <= 1 AND m.hidden = 0 AND NOT m.from_share AND m.local_size IS NOT "
                "NULL\n"
                "ORDER BY m.local_size DESC, m.sort_order DESC\n"
                "LIMIT 5000",
                std::nullopt},
    FixedSource{kGridQueryUnsorted, false,
                "FROM media m\n"
                "LEFT JOIN collection_media cm ON cm.media_id = m.id AND cm.state = 0\n"
                "WHERE cm.media_id IS NULL AND m.state <= 1 AND m.hidden = 0 AND NOT m.from_share",
                std::nullopt},
    FixedSource{kGridQueryUploaded, false,
                "FROM media m WHERE m.state = 1 AND m.hidden = 0 AND NOT m.from_share",
                std::nullopt},
    FixedSource{kGridQueryAllLocal, false,
                "FROM media m WHERE m.local_reference IS NOT NULL AND m.state < 1", std::nullopt},
    FixedSource{kGridQueryLiked, false,
                "FROM media m WHERE m.liked = 1 AND m.hidden = 0 AND m.state <= 1 AND NOT "
                "m.from_share",
                std::nullopt},
    FixedSource{kGridQueryNotUploaded, false, "FROM media m WHERE m.state < 1 AND m.hidden = 0",
                std::nullopt},
    FixedSource{kGridQueryHidden, false,
                "FROM media m WHERE m.hidden = 1 AND m.state <= 1 AND NOT m.from_share",
                std::nullopt},
    FixedSource{kGridQueryTrashed, false, "FROM media m WHERE m.state = 2 AND NOT m.from_share",
                std::nullopt},
    FixedSource{kGridQueryUploadError, false, "FROM media m WHERE m.error_count > 0", std::nullopt},
};

constexpr std::string_view kTimeline =
    "FROM media m WHERE m.state <= 1 AND m.hidden = 0 AND NOT m.from_share";

// Unlike the tail for kGridPrefixCollection below, this one does not test m.hidden, so a
// collection opened by its id also shows its hidden members.
constexpr std::string_view kPlainCollection =
    "FROM media m\n"
    "INNER JOIN collection_media cm ON cm.media_id = m.id\n"
    "WHERE cm.collection_id = ? AND cm.state = 0 AND m.state <= 1";

// The label text is matched from its start, so "05.03." finds that day in any year. The doubled
// percent sign reaches SQLite as written, where LIKE treats it like a single one.
constexpr std::string_view kOnThisDay =
    "FROM media m\n"
    "INNER JOIN search_label_media slm ON m.id = slm.media_id\n"
    "INNER JOIN search_label sl ON slm.label_id = sl.id\n"
    "WHERE sl.label_type = ? AND sl.text LIKE CONCAT(?,'%%') AND m.state <= 2 AND m.hidden = 0 "
    "AND slm.state = 0";

// The type of the time labels ("05.03." for the 5th of March).
constexpr int64_t kTimeLabelType = 0;

// The ids that a number follows, tested in this order.
struct PrefixSource {
  // Without the colon, which is tested separately.
  std::string_view prefix;
  // True where the join can yield a medium more than once: a person may have several faces in one
  // picture, which must still be one entry.
  bool distinct;
  std::string_view tail;
};

constexpr std::array kPrefixSources = {
    PrefixSource{kGridPrefixCollection, false,
                 "FROM media m\n"
                 "INNER JOIN collection_media cm ON cm.media_id = m.id\n"
                 "WHERE cm.collection_id = ? AND cm.state = 0 AND m.state <= 1 AND m.hidden = 0"},
    PrefixSource{kGridPrefixPerson, true,
                 "FROM media m\n"
                 "INNER JOIN face_embeddings fe ON fe.media_id = m.id\n"
                 "WHERE fe.cluster_id = ? AND m.state <= 1 AND m.hidden = 0"},
    PrefixSource{kGridPrefixLabelId, false,
                 "FROM media m\n"
                 "INNER JOIN search_label_media slm ON m.id = slm.media_id\n"
                 "WHERE slm.label_id = ? AND m.state <= 2 AND m.hidden = 0 AND slm.state = 0"},
};

// File names as typed, label texts as the normal form of a typed date.
constexpr std::string_view kFreeText =
    "FROM media m\n"
    "WHERE (m.file_name LIKE CONCAT('%%',?,'%%') ESCAPE '\\' OR EXISTS (\n"
    "    SELECT 1\n"
    "    FROM search_label_media slm\n"
    "    INNER JOIN search_label sl ON slm.label_id = sl.id\n"
    "    WHERE slm.media_id = m.id AND slm.state = 0\n"
    "    AND sl.text LIKE CONCAT('%%',?,'%%') ESCAPE '\\'\n"
    ")) AND m.state <= 2 AND m.hidden = 0";

// The columns and the tail are arguments of the format, not part of it, so braces in them stay as
// they are. `args` must follow the order of the placeholders in `tail`.
GridSource Select(bool distinct, std::string_view columns, std::string_view tail,
                  std::vector<Arg> args) {
  return {fmt::format("SELECT {}{} {}", distinct ? "DISTINCT " : "", columns, tail),
          std::move(args)};
}

// Gives 1 for the first medium of a section and 0 for the rest. The first row of the grid has no
// row before it, so its prev_bucket is NULL and needs the separate test. Keys A, A, B give 1, 0,
// 1.
constexpr std::string_view kHeaderTest =
    "CASE WHEN prev_bucket IS NULL OR prev_bucket <> bucket THEN 1 ELSE 0 END";

}  // namespace

bool IsPlainCollectionGrid(const GridContext& grid) {
  return grid.collection_id > 0 && Trim(grid.query).empty();
}

bool IsTimelineGrid(const GridContext& grid) {
  return grid.collection_id == 0 && Trim(grid.query).empty();
}

base::Result<GridSource> GridSourceQueryColumns(const GridContext& grid, std::string_view columns,
                                                const base::Time& now) {
  const std::string_view query = Trim(grid.query);
  if (IsPlainCollectionGrid(grid)) {
    return Select(false, columns, kPlainCollection, {grid.collection_id});
  }
  // A collection id of 0 or less ends up here. This has to come after the collection test, since
  // both have an empty query.
  if (query.empty()) return Select(false, columns, kTimeline, {});
  for (const FixedSource& fixed : kFixedSources) {
    if (query != fixed.query) continue;
    std::vector<Arg> args;
    if (fixed.arg) args.emplace_back(*fixed.arg);
    return Select(fixed.distinct, columns, fixed.tail, std::move(args));
  }
  if (query == kGridQueryOnThisDay) {
    const base::CivilTime today = now.Local().Civil();
    // DISTINCT keeps a medium with several matching labels to one row.
    return Select(true, columns, kOnThisDay,
                  {kTimeLabelType, fmt::format("{:02}.{:02}.", today.day, today.month)});
  }
  for (const PrefixSource& prefixed : kPrefixSources) {
    // The prefix counts only with a colon right after it; "builtin:person" alone goes on to the
    // free text search.
    if (!query.starts_with(prefixed.prefix) ||
        !query.substr(prefixed.prefix.size()).starts_with(':')) {
      continue;
    }
    // Once the prefix matches, a bad number is an error: "builtin:person:x" fails and is not
    // searched as text.
    const int64_t id = BX_TRY(ParseGridQueryID(query, prefixed.prefix));
    return Select(prefixed.distinct, columns, prefixed.tail, {id});
  }
  // The first value is for file names, the second for label texts. Both are escaped to fit the
  // ESCAPE clauses in kFreeText, so a typed percent sign or underscore matches itself.
  return Select(false, columns, kFreeText,
                {EscapeLike(query), EscapeLike(utils::NormalizeDateQuery(query))});
}

base::Result<int64_t> ParseGridQueryID(std::string_view query, std::string_view prefix) {
  const std::string head = std::string(prefix) + ":";
  if (!query.starts_with(head)) return base::Errorf("invalid query: %s", query);
  const std::string_view number = query.substr(head.size());
  // from_chars takes no plus sign; the grid ids may carry one.
  const std::string_view digits =
      number.starts_with('+') && !number.substr(1).starts_with('-') ? number.substr(1) : number;
  // One leading plus is dropped above, so "+7" reads as 7. "+-7" keeps its plus and fails, where
  // dropping it would have let -7 through.
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec == std::errc::result_out_of_range) {
    return base::Errorf("invalid query: %s %w", query,
                        base::Errorf("parsing %q: value out of range", number));
  }
  // Checking `end` rejects trailing text: "7x" parses as 7 but stops before the x.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return base::Errorf("invalid query: %s %w", query,
                        base::Errorf("parsing %q: invalid syntax", number));
  }
  return id;
}

std::string GridBucketExpr(const GridContext& grid, std::string_view grouping,
                           std::string_view time_expr) {
  if (IsGridOrderedBySize(grid)) return "0";
  // The grouping is written into the statement, so only one of three fixed words gets between the
  // quotes. COALESCE matters for the headers: with a NULL key, the undated media after the first
  // would have a NULL prev_bucket too, and kHeaderTest would give each of them a header.
  return fmt::format("COALESCE(bx_grid_bucket({}, '{}'), '')", time_expr,
                     KnownGridGrouping(grouping));
}

std::string_view KnownGridGrouping(std::string_view grouping) {
  // For "day" and "week" the result is a view of the argument and lives only as long as its text.
  return grouping == kGridGroupingDay || grouping == kGridGroupingWeek ? grouping
                                                                       : kGridGroupingMonth;
}

bool IsGridOrderedBySize(const GridContext& grid) { return Trim(grid.query) == kGridQueryLargest; }

std::string_view GridDisplayOrder(const GridContext& grid) {
  // The same order as in the source of the largest grid, but without "m.", because it is applied
  // to the columns of the source. These must therefore include local_size and sort_order, or ts
  // and sort_order for the order below.
  if (IsGridOrderedBySize(grid)) return "local_size DESC, sort_order DESC";
  // The first term is 0 for dated and 1 for undated media, so ascending order puts the undated
  // last. The string is static because the function returns a view of it.
  static const std::string order = std::string(kGridUndated) + ", sort_order DESC";
  return order;
}

std::string GridRankedColumns(std::span<const std::string_view> leading, std::string_view order,
                              std::string_view bucket) {
  std::string out;
  for (std::string_view column : leading) out += fmt::format("\n\t\t{},", column);
  // ROW_NUMBER starts at 1 and media_row at 0. The order here must be the one LAG uses below, or
  // prev_bucket would not be the key of the row just before.
  out += fmt::format("\n\t\tROW_NUMBER() OVER (ORDER BY {}) - 1 AS media_row,", order);
  out += fmt::format("\n\t\t{} AS bucket,", bucket);
  // Repeats the key expression, since a column alias cannot be used in the same select list.
  out += fmt::format("\n\t\tLAG({}) OVER (ORDER BY {}) AS prev_bucket", bucket, order);
  return out;
}

// header_count is a running sum that includes the current row, so a medium's visual index is
// media_row + header_count, and a header's is one less than that of its first medium. Keys A, A, B
// give media_row 0, 1, 2 and header_count 1, 1, 2: the media are at 1, 2 and 4, the headers at 0
// and 3.
std::string GridPositionedCTE(std::string_view source, std::string_view ranked_columns) {
  return fmt::format(
      "\nWITH source AS (\n\t{}\n),\n"
      "ranked AS (\n\tSELECT\n\t\t{}\n\tFROM source\n),\n"
      "positioned AS (\n\tSELECT\n\t\t*,\n\t\t{} AS has_header,\n"
      "\t\tSUM({})\n\t\t\tOVER (ORDER BY media_row ROWS UNBOUNDED PRECEDING) AS header_count\n"
      "\tFROM ranked\n)",
      source, ranked_columns, kHeaderTest, kHeaderTest);
}

}  // namespace brendolax::db
