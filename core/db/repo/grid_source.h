// The pieces every timeline grid statement is built from: the source (one SELECT over
// media that yields exactly the media of a grid context, with its bound values), the
// display order, the section key of a medium, and the head of common table expressions
// that numbers media and section headers by visual index.
//
// Entries are numbered from 0: each section's header, then its media in display order,
// then the next header. A medium's visual index is its position among the media plus the
// number of sections up to and including its own; a header sits just before the first
// medium of its section. Media without a capture time form one section of their own,
// the last.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/repo/repo_types.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// What a grid shows. White space around the query is ignored.
struct GridContext {
  std::string query;          // a grid query id, "" or free text
  int64_t collection_id = 0;  // shown when the query is empty; 0 or less: none
};

// The query ids that are not free text: the fixed ones and the prefixes that a number
// follows ("builtin:collection:7").
inline constexpr std::string_view kGridQueryVideos = "builtin:videos";
inline constexpr std::string_view kGridQueryPhotos = "builtin:query_photos";
inline constexpr std::string_view kGridQueryMotionPhotos = "builtin:motion_photos";
inline constexpr std::string_view kGridQueryLargest = "builtin:largest";
inline constexpr std::string_view kGridQueryUnsorted = "builtin:unsorted";
inline constexpr std::string_view kGridQueryUploaded = "builtin:uploaded";
inline constexpr std::string_view kGridQueryAllLocal = "builtin:all_local";
inline constexpr std::string_view kGridQueryLiked = "builtin:query_liked";
inline constexpr std::string_view kGridQueryNotUploaded = "builtin:not_uploaded";
inline constexpr std::string_view kGridQueryHidden = "builtin:query_hidden";
inline constexpr std::string_view kGridQueryTrashed = "builtin:query_trashed";
inline constexpr std::string_view kGridQueryUploadError = "builtin:query_upload_error";
inline constexpr std::string_view kGridQueryOnThisDay = "builtin:query_on_this_day";
inline constexpr std::string_view kGridPrefixCollection = "builtin:collection";
inline constexpr std::string_view kGridPrefixPerson = "builtin:person";
inline constexpr std::string_view kGridPrefixLabelId = "builtin:labelid";

// The largest media grid holds at most this many media.
inline constexpr int64_t kGridLargestLimit = 5000;

struct GridSource {
  std::string sql;        // one SELECT, no trailing line break
  std::vector<Arg> args;  // its bound values, which come first in any statement around it
};

// The source of `grid` selecting `columns` ("m.id, m.ts"). `now` gives the day and month
// of the on-this-day grid, in local time. Fails with "invalid query: %s %w" when a
// prefix id carries no valid number.
base::Result<GridSource> GridSourceQueryColumns(const GridContext& grid, std::string_view columns,
                                                const base::Time& now);

// The number after "<prefix>:" in `query`: "invalid query: %s" when it does not begin so,
// "invalid query: %s %w" when the rest is not a signed decimal 64-bit number.
base::Result<int64_t> ParseGridQueryID(std::string_view query, std::string_view prefix);

// The SQL expression of a medium's section key over `time_expr`: "0" for the largest
// media (one section), else the local day, ISO week or month (every grouping but "day"
// and "week"); undated media (kGridUndated) get the key "", which sorts after all others.
std::string GridBucketExpr(const GridContext& grid, std::string_view grouping,
                           std::string_view time_expr);

// "day" and "week" as they are, any other grouping "month": the texts a statement may
// carry as literals.
std::string_view KnownGridGrouping(std::string_view grouping);

// True for a medium the grid shows without a capture time: it has none, its text does not
// read as a time, or the sort key cannot hold it (a camera's zero date of 1601, a bogus
// 9999). Such a medium has no section key in any grouping, and its sort key says nothing
// of where it belongs among the dated.
inline constexpr std::string_view kGridUndated = "NOT bx_grid_dated(ts)";
// The others.
inline constexpr std::string_view kGridDated = "bx_grid_dated(ts)";

// The order the grid shows `grid`'s media in: the largest first for the largest media,
// else newest sort key first with the undated media after all others.
std::string_view GridDisplayOrder(const GridContext& grid);
// True when the display order is by size, not time (the largest media).
bool IsGridOrderedBySize(const GridContext& grid);
// The order within the dated and within the undated media of a grid ordered by time.
inline constexpr std::string_view kGridTimeOrder = "sort_order DESC";

// The column list of the numbering CTE: `leading` columns, then media_row, bucket and
// prev_bucket by `order` and `bucket`.
std::string GridRankedColumns(std::span<const std::string_view> leading, std::string_view order,
                              std::string_view bucket);

// "WITH source AS (...), ranked AS (...), positioned AS (...)" over `source`, adding
// has_header and header_count to the ranked columns. No trailing line break.
std::string GridPositionedCTE(std::string_view source, std::string_view ranked_columns);

// True when `grid` shows one collection with its hidden members (an empty query and a
// collection id above 0).
bool IsPlainCollectionGrid(const GridContext& grid);
// True when `grid` is the timeline: every visible medium of the library's own (an empty
// query and no collection).
bool IsTimelineGrid(const GridContext& grid);

}  // namespace brendolax::db
