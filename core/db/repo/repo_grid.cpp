// The timeline grid's structure and pages: every statement is a grid source wrapped by
// one of the texts of grid_statements, bound with the source's values first.
#include "core/db/repo/repo_grid.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/db/repo/grid_statements.h"
#include "core/db/repo/timeline_sections.h"
#include "core/db/sql/grid_sections.h"
#include "core/db/sql/sql_error.h"
#include "core/db/sql/sqlite_time.h"
#include "core/db/sql/timeline_hour.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

namespace {

// The source's values followed by the statement's own.
template <ArgLike... T>
std::vector<Arg> WithArgs(const GridSource& source, const T&... more) {
  // Copied because the source is const and may be needed again: GetGridQueryMediaPage wraps one
  // source in up to three statements, each with its own trailing values.
  std::vector<Arg> args = source.args;
  (args.emplace_back(more), ...);
  return args;
}

// GetGridEntriesPage reads these columns back by position, next to the index and the entry kind,
// so a change here has to be matched in its Scan call.
constexpr std::array<std::string_view, 7> kEntryColumns = {"id",    "ts",     "type",     "state",
                                                           "liked", "hidden", "meta_data"};
// Enough for the reads that return only ids or an index; they number the grid without carrying
// columns such as meta_data along.
constexpr std::array<std::string_view, 1> kIdColumn = {"id"};

// The numbered head of `grid` over every media column.
std::string PositionedHead(const GridSource& source, const GridContext& grid,
                           const GridGrouping& grouping,
                           std::span<const std::string_view> leading) {
  // Display order and section bucket are both derived here from the grid and grouping, so the
  // three reads that use this head number entries alike. An index found by GetGridMediaVisualIndex
  // can therefore serve as an offset for GetGridEntriesPage with the same grid and grouping.
  return GridPositionedCTE(source.sql, GridRankedColumns(leading, GridDisplayOrder(grid),
                                                         GridBucketExpr(grid, grouping, "ts")));
}

base::Time OrZero(const std::optional<base::Time>& t) { return t.value_or(base::Time()); }

// Appends media-page rows (id, ts, type, state, liked, hidden, meta_data, owner_id,
// local_size) to `media`.
base::Result<> ScanGridMediaPageRows(Rows rows, std::vector<Medium>& media) {
  // Appending to the caller's vector lets GetGridQueryMediaPage put undated media behind the dated
  // ones already read. The Scan order must follow the column order of the page statements.
  while (BX_TRY(rows.Next())) {
    Medium& m = media.emplace_back();
    BX_TRY(rows.Scan(m.id, m.ts, m.type, m.state, m.liked, m.hidden, m.meta_data, m.owner_id,
                     m.local_size));
  }
  return base::Ok();
}

base::Result<std::vector<Medium>> ScanGridMediaPageRows(Rows rows, int64_t expected) {
  std::vector<Medium> media;
  // The expected count only sets the capacity, and a short page simply yields fewer rows. Callers
  // turn away limits below 1 first, since a negative number cast to size_t would ask for an
  // enormous reservation.
  media.reserve(static_cast<size_t>(expected));
  BX_TRY(ScanGridMediaPageRows(std::move(rows), media));
  return media;
}

base::Result<std::vector<int64_t>> ScanIds(Rows rows) {
  // Each round appends a zero and scans into the reference emplace_back returns, so no temporary
  // id is needed. On a read error the partial list is dropped and the error returned.
  std::vector<int64_t> ids;
  while (BX_TRY(rows.Next())) BX_TRY(rows.Scan(ids.emplace_back()));
  return ids;
}

}  // namespace

// Needed although the header makes it pure virtual: the destructor of every derived class calls
// it.
RepoGrid::~RepoGrid() = default;

// The current time goes into the source, so each read builds a fresh one instead of keeping it.
// The columns argument limits the source to what the wrapping statement uses.
base::Result<GridSource> RepoGrid::GridSourceFor(const GridContext& grid,
                                                 std::string_view columns) {
  return GridSourceQueryColumns(grid, columns, clock_.Now());
}

base::Result<std::vector<TimelineSection>> RepoGrid::ScanGridSections(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping) {
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridStructureColumns));
  // The grouping is written into the text, as a quoted literal or as a bare NULL for a grid
  // ordered by size. No placeholder is added, which is why source.args can be bound unchanged
  // below.
  const std::string sql = GridStructureStatement(
      source.sql,
      IsGridOrderedBySize(grid) ? "NULL" : fmt::format("'{}'", KnownGridGrouping(grouping)));
  // The statement gives one row with all sections packed into a single value. It is optional
  // because that value can be NULL, which is then decoded as an empty view.
  std::optional<Bytes> tallied;
  BX_TRY(q_.QueryRowContext(ctx, sql, source.args).Scan(tallied));
  // This view points into tallied and owns nothing, so tallied has to outlive the decoding below.
  const std::string_view bytes =
      tallied ? std::string_view(reinterpret_cast<const char*>(tallied->data()), tallied->size())
              : std::string_view();
  std::vector<TimelineSection> sections;
  for (const GridSection& section : BX_TRY(DecodeGridSections(bytes))) {
    // A stored time that does not read is an absent one, as any grid read takes it.
    sections.push_back({.media = section.count,
                        .anchor = section.anchor
                                      ? ParseSqliteTime(*section.anchor).value_or(base::Time())
                                      : base::Time()});
  }
  return sections;
}

// Works in two passes: whole hours are added to the tally first, then the hours it refused are
// read medium by medium. An empty optional is not an error but tells GetGridStructureLocked to
// scan the grid instead.
base::Result<std::optional<std::vector<TimelineSection>>> RepoGrid::SumTimelineSections(
    const base::Context& ctx, const GridGrouping& grouping) {
  TimelineSectionTally tally(KnownGridGrouping(grouping));
  std::vector<TimelineHour> cut;
  {
    // The enclosing block ends this cursor before the queries for single hours begin.
    Rows rows = BX_TRY(q_.QueryContext(ctx, TimelineHoursStatement()));
    while (BX_TRY(rows.Next())) {
      TimelineHour hour;
      BX_TRY(rows.Scan(hour.hour, hour.media, hour.newest));
      // A medium whose sort key is not of its capture time (the strays come first) is
      // not where the hours' keys are: only the scan of every medium places it as the
      // grid does.
      if (hour.hour == kStrayHour) return std::optional<std::vector<TimelineSection>>();
      // AddHour returns false for an hour it does not take as a whole. Such an hour is set aside
      // here, and its media are added one at a time once this cursor is closed.
      if (!tally.AddHour(hour)) cut.push_back(hour);
    }
  }
  for (const TimelineHour& hour : cut) {
    // Hours are counted from the Unix epoch, so hour 10 runs from second 36000 to second 39600.
    // Both ends are turned into sort keys with a second argument of 0, to bound the statement by
    // the key as well as by the hour.
    Rows rows = BX_TRY(
        q_.QueryContext(ctx, TimelineHourMediaStatement(), hour.hour,
                        utils::CalculateOrder(base::Time::FromUnix(hour.hour * 3600), 0),
                        utils::CalculateOrder(base::Time::FromUnix((hour.hour + 1) * 3600), 0)));
    while (BX_TRY(rows.Next())) {
      // The capture time stays in its stored text form, because AddMedium takes the text along
      // with the sort key.
      std::string ts;
      int64_t sort_order = 0;
      BX_TRY(rows.Scan(ts, sort_order));
      tally.AddMedium(ts, sort_order);
    }
  }
  return std::optional(tally.Sections());
}

// Does the work for three public calls that already hold the read lock, so it must not take the
// lock itself.
base::Result<std::vector<GridStructureRow>> RepoGrid::GetGridStructureLocked(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping) {
  std::optional<std::vector<TimelineSection>> summed;
  // Only the timeline can be summed from hours. Other grids, and a timeline whose sum came back
  // empty, take the full scan; a failed query is returned as an error and does not lead to the
  // scan.
  if (IsTimelineGrid(grid)) summed = BX_TRY(SumTimelineSections(ctx, grouping));
  const std::vector<TimelineSection> sections =
      summed ? std::move(*summed) : BX_TRY(ScanGridSections(ctx, grid, grouping));
  int64_t media = 0;
  for (const TimelineSection& section : sections) media += section.media;
  // Each section adds one header entry to its media. Sections of 3, 5 and 2 media make 10 media
  // and 13 entries.
  const int64_t total = media + static_cast<int64_t>(sections.size());
  std::vector<GridStructureRow> rows;
  rows.reserve(sections.size());
  int64_t before = 0;
  for (const TimelineSection& section : sections) {
    // A header's index is the media before it plus the headers before it; rows.size() is read
    // before this row is appended, so it counts the earlier headers. Sections of 3, 5 and 2 media
    // get the indexes 0, 4 and 10.
    rows.push_back({.index = before + static_cast<int64_t>(rows.size()),
                    .timestamp = section.anchor,
                    .total_count = total});
    before += section.media;
  }
  return rows;
}

base::Result<std::vector<GridStructureRow>> RepoGrid::GetGridStructure(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping) {
  auto lock = ReadLock();
  return GetGridStructureLocked(ctx, grid, grouping);
}

base::Result<int64_t> RepoGrid::CountGridEntries(const base::Context& ctx, const GridContext& grid,
                                                 const GridGrouping& grouping) {
  auto lock = ReadLock();
  const auto sections = BX_TRY(GetGridStructureLocked(ctx, grid, grouping));
  // Every structure row carries the same grand total, so the first one is enough.
  return sections.empty() ? 0 : sections.front().total_count;
}

base::Result<std::vector<GridSectionAnchorRow>> RepoGrid::GetGridSectionAnchors(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping) {
  auto lock = ReadLock();
  const auto sections = BX_TRY(GetGridStructureLocked(ctx, grid, grouping));
  std::vector<GridSectionAnchorRow> anchors;
  anchors.reserve(sections.size());
  for (const GridStructureRow& s : sections) anchors.push_back({s.index, s.timestamp});
  return anchors;
}

base::Result<std::vector<GridEntryRow>> RepoGrid::GetGridEntriesPage(const base::Context& ctx,
                                                                     const GridContext& grid,
                                                                     const GridGrouping& grouping,
                                                                     int64_t offset,
                                                                     int64_t count) {
  // Answered before any lock or query, which also keeps a negative count away from the reserve
  // below.
  if (count < 1) return std::vector<GridEntryRow>{};
  auto lock = ReadLock();
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridAllColumns));
  const std::string sql =
      GridEntriesPageStatement(PositionedHead(source, grid, grouping, kEntryColumns));
  // The second value is an exclusive end, not a length: offset 4 and count 3 bind 4 and 7, for the
  // entries 4, 5 and 6.
  Rows rows = BX_TRY(q_.QueryContext(ctx, sql, WithArgs(source, offset, offset + count)));
  std::vector<GridEntryRow> entries;
  entries.reserve(static_cast<size_t>(count));
  while (BX_TRY(rows.Next())) {
    GridEntryRow& entry = entries.emplace_back();
    std::string type;
    std::optional<base::Time> ts;
    // Headers and media come back through the same columns, and a header has no medium behind it,
    // so these values must be allowed to be NULL.
    std::optional<int64_t> id, media_type, state, liked, hidden;
    std::optional<Bytes> meta_data;
    BX_TRY(rows.Scan(entry.index, type, ts, id, media_type, state, liked, hidden, meta_data));
    entry.is_header = type == "header";
    entry.timestamp = OrZero(ts);
    // Anything but a medium keeps entry.medium empty, with only its index, timestamp and header
    // flag set.
    if (type != "media") continue;
    Medium& m = entry.medium.emplace();
    m.id = id.value_or(0);
    // The optional is kept here, so an undated medium stays recognisable, while entry.timestamp
    // shows it as the default Time.
    m.ts = ts;
    m.type = media_type.value_or(0);
    m.state = state.value_or(0);
    m.liked = liked.value_or(0);
    m.hidden = hidden.value_or(0);
    m.meta_data = std::move(meta_data);
  }
  return entries;
}

base::Result<std::vector<int64_t>> RepoGrid::GetGridMediaIDsInVisualRange(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping, int64_t start,
    int64_t end) {
  // Headers take up positions in the range but give no id, so the result can be shorter than end -
  // start. With a first section of 3 media, the range 0 to 5 covers two headers and returns three
  // ids.
  auto lock = ReadLock();
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridAllColumns));
  const std::string sql =
      GridVisualRangeIdsStatement(PositionedHead(source, grid, grouping, kIdColumn));
  return ScanIds(BX_TRY(q_.QueryContext(ctx, sql, WithArgs(source, start, end))));
}

base::Result<RepoGrid::GridVisualIndex> RepoGrid::GetGridMediaVisualIndex(
    const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping,
    int64_t media_id) {
  auto lock = ReadLock();
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridAllColumns));
  const std::string sql =
      GridVisualIndexStatement(PositionedHead(source, grid, grouping, kIdColumn));
  GridVisualIndex found;
  // The result is kept instead of going through BX_TRY, because a missing row arrives as an error
  // too. That one case becomes a success with found left false, and other errors go to the caller.
  auto read = q_.QueryRowContext(ctx, sql, WithArgs(source, media_id)).Scan(found.index);
  if (!read) {
    if (read.error().Is(ErrNoRows())) return GridVisualIndex{};
    return std::move(read).error();
  }
  found.found = true;
  return found;
}

base::Result<std::vector<Medium>> RepoGrid::GetGridQueryMediaPage(const base::Context& ctx,
                                                                  const GridContext& grid,
                                                                  int64_t offset, int64_t limit) {
  if (limit < 1) return std::vector<Medium>{};
  auto lock = ReadLock();
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridMediaPageColumns));
  // The lambda takes position then count, but the statement binds the count first, so the two are
  // swapped in WithArgs.
  const auto page = [&](std::string_view condition, std::string_view order, int64_t at,
                        int64_t n) -> base::Result<Rows> {
    return q_.QueryContext(ctx, GridMediaPageStatement(source.sql, condition, order),
                           WithArgs(source, n, at));
  };
  // Ordering by size needs no split into dated and undated media, so one query with an empty
  // condition serves the page.
  if (IsGridOrderedBySize(grid)) {
    return ScanGridMediaPageRows(BX_TRY(page("", GridDisplayOrder(grid), offset, limit)), limit);
  }
  // The dated media, then the undated: each part walks the sort key index, where one
  // order over both would sort the whole grid for every page.
  std::vector<Medium> media =
      BX_TRY(ScanGridMediaPageRows(BX_TRY(page(kGridDated, kGridTimeOrder, offset, limit)), limit));
  const int64_t found = static_cast<int64_t>(media.size());
  if (found == limit) return media;
  // A dated part that ends within this page gives the dated total without a query: offset 90 with
  // 10 rows found means 100. At offset 0 with nothing found the total is 0.
  int64_t dated_count = offset + found;
  // With no dated row found past offset 0, the page starts at or beyond the end of the dated
  // media, and only a count tells how far.
  if (found == 0 && offset > 0) {
    BX_TRY(q_.QueryRowContext(ctx, GridDatedCountStatement(source.sql), source.args)
               .Scan(dated_count));
  }
  // The offset is rebased to the undated part. With 100 dated media and a limit of 20, offset 130
  // skips 30 undated ones, while offset 90 would give -10, which max raises to 0, and takes the 10
  // still lacking.
  BX_TRY(
      ScanGridMediaPageRows(BX_TRY(page(kGridUndated, kGridTimeOrder,
                                        std::max<int64_t>(offset - dated_count, 0), limit - found)),
                            media));
  return media;
}

base::Result<std::vector<Medium>> RepoGrid::GetGridQueryMediaPageInSortOrderRange(
    const base::Context& ctx, const GridContext& grid, int64_t from, int64_t to, int64_t offset,
    int64_t limit) {
  if (from >= to || limit < 1) return std::vector<Medium>{};
  auto lock = ReadLock();
  // A plain collection has a statement of its own that binds the collection id directly, so no
  // grid source is built for it.
  if (IsPlainCollectionGrid(grid)) {
    return ScanGridMediaPageRows(BX_TRY(q_.QueryContext(ctx, PlainCollectionSortRangePage(), from,
                                                        to, grid.collection_id, limit, offset)),
                                 limit);
  }
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridMediaPageColumns));
  // The bound order is the source's values, the key range, then limit before offset, the reverse
  // of this method's parameter order.
  return ScanGridMediaPageRows(BX_TRY(q_.QueryContext(ctx, GridSortRangePageStatement(source.sql),
                                                      WithArgs(source, from, to, limit, offset))),
                               limit);
}

base::Result<std::vector<int64_t>> RepoGrid::GetGridQueryMediaIDsInSortOrderRange(
    const base::Context& ctx, const GridContext& grid, int64_t from, int64_t to) {
  if (from >= to) return std::vector<int64_t>{};
  auto lock = ReadLock();
  // The same test as in the paged range read, so both calls choose between the two kinds of
  // statement alike. There is no limit here: the whole key range is returned at once.
  if (IsPlainCollectionGrid(grid)) {
    return ScanIds(
        BX_TRY(q_.QueryContext(ctx, PlainCollectionSortRangeIds(), from, to, grid.collection_id)));
  }
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridIdColumns));
  return ScanIds(BX_TRY(
      q_.QueryContext(ctx, GridSortRangeIdsStatement(source.sql), WithArgs(source, from, to))));
}

base::Result<std::vector<Medium>> RepoGrid::GetRandomGridQueryMediaCandidates(
    const base::Context& ctx, const GridContext& grid, int64_t n) {
  if (n < 1) return std::vector<Medium>{};
  auto lock = ReadLock();
  const GridSource source = BX_TRY(GridSourceFor(grid, kGridCandidateColumns));
  Rows rows =
      BX_TRY(q_.QueryContext(ctx, GridRandomCandidatesStatement(source.sql), WithArgs(source, n)));
  std::vector<Medium> media;
  media.reserve(static_cast<size_t>(n));
  while (BX_TRY(rows.Next())) {
    Medium& m = media.emplace_back();
    // Just these three fields are read; the others keep Medium's defaults and must not be taken
    // for stored values.
    BX_TRY(rows.Scan(m.id, m.local_reference, m.ts));
  }
  return media;
}

namespace {

// The filter names of the whole-row pages and counts; any other name is the timeline.
struct GridFilter {
  // Each entry ties a name to its page query and its count query as member pointers, so a new
  // filter is added in one place and gets both.
  std::string_view name;
  base::Result<std::vector<Medium>> (GeneratedQueries::*page)(const base::Context&,
                                                              const PageParams&) const;
  base::Result<int64_t> (GeneratedQueries::*count)(const base::Context&) const;
};

constexpr std::array kGridFilters = {
    GridFilter{"liked", &GeneratedQueries::GetLikedMediaPage, &GeneratedQueries::CountLikedMedia},
    GridFilter{"hidden", &GeneratedQueries::GetHiddenMediaPage,
               &GeneratedQueries::CountHiddenMedia},
    GridFilter{"trashed", &GeneratedQueries::GetTrashedMediaPage,
               &GeneratedQueries::CountTrashedMedia},
};
// Kept out of the array because it is the fallback and is not found by name.
constexpr GridFilter kTimelineFilter{"", &GeneratedQueries::GetMediaGridMediaPage,
                                     &GeneratedQueries::CountMediaGridMedia};

// The match is exact, so "Liked" or an empty name gives the timeline. The returned reference stays
// valid because both the array and the fallback have static storage.
const GridFilter& FilterNamed(std::string_view name) {
  for (const GridFilter& filter : kGridFilters) {
    if (filter.name == name) return filter;
  }
  return kTimelineFilter;
}

}  // namespace

base::Result<std::vector<Medium>> RepoGrid::GetGridMediaPage(const base::Context& ctx,
                                                             std::string_view filter,
                                                             int64_t offset, int64_t limit) {
  auto lock = ReadLock();
  // The parentheses around the .* expression are required, since a call binds tighter than the
  // member pointer operator.
  return (q_.*FilterNamed(filter).page)(ctx, PageParams{.limit = limit, .offset = offset});
}

base::Result<int64_t> RepoGrid::CountGridMedia(const base::Context& ctx, std::string_view filter) {
  auto lock = ReadLock();
  // Goes through the same lookup as GetGridMediaPage, so an unknown name counts the timeline, just
  // as it pages it.
  return (q_.*FilterNamed(filter).count)(ctx);
}

}  // namespace brendolax::db
