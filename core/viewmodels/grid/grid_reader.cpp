/*
 * Answers questions about a grid in which section headers and media share one visual numbering,
 * while the repository's pages count media alone. LoadStructure produces the anchors that link the
 * two numberings, and callers hand these back, with the total, to the later reads. EntriesPage
 * turns a visual range into a media range, lets MediaPageForMediaRange choose how to fetch it, and
 * weaves the headers back in. MediaVisualIndex goes the other way, from a medium to its visual
 * place. Anchors and total must therefore come from the same structure, and one that matches the
 * grid and grouping passed with them.
 */
#include "core/viewmodels/grid/grid_reader.h"

#include <algorithm>
#include <string>

#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_query_log.h"
#include "core/viewmodels/grid/grid_time.h"

namespace brendolax::viewmodels {

namespace {

int64_t Count(size_t n) { return static_cast<int64_t>(n); }

// Media without a capture time form the last section, with the zero time as its anchor.
// Their sort keys say nothing of time and may fall inside a dated section's range.
bool HasUndatedSection(GridAnchors anchors) {
  // Checking the last anchor is enough because undated media sort into the last section; the empty
  // test must come first, as back() needs an element.
  return !anchors.empty() && anchors.back().ts.IsZero();
}

}  // namespace

// Each row describes one section by the visual index of its header. Two sections of 5 and 2 media
// have headers at 0 and 6 and a total of 9.
base::Result<GridStructure> GridReader::LoadStructure(const base::Context& ctx,
                                                      const db::GridContext& grid,
                                                      std::string_view grouping) const {
  const db::GridGrouping text(grouping);
  const auto rows = BX_TRY(MeasureGridQuery(
      logger_, clock_, "GetGridStructure", grid, grouping, {},
      [&]() -> MeasuredQuery<std::vector<db::GridStructureRow>> {
        auto rows = repo_.GetGridStructure(ctx, grid, text);
        // The count is read before `rows` is moved into the result. A failed or empty read is
        // logged with a count of 0.
        const int64_t total = rows && !rows->empty() ? rows->front().total_count : 0;
        const int64_t anchors = rows ? Count(rows->size()) : 0;
        return {std::move(rows), base::Attrs("count", total, "anchors", anchors)};
      }));
  GridStructure structure;
  // The total is repeated on the rows, so the first one serves; a grid without sections has none.
  structure.total = rows.empty() ? 0 : rows.front().total_count;
  structure.anchors.reserve(rows.size());
  const ::GridGrouping labels = ToProtoGridGrouping(grouping);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Taking away the i headers that come before this one turns its visual index into a media
    // offset: with headers at 0 and 6, the second section starts at media offset 6 - 1 = 5.
    structure.anchors.push_back(
        {.index = rows[i].index,
         .media_offset = rows[i].index - Count(i),
         .label = FormatHeaderLabelForGrouping(translations_, labels, rows[i].timestamp),
         .ts = rows[i].timestamp});
  }
  return structure;
}

base::Result<std::vector<db::GridEntryRow>> GridReader::EntriesPage(
    const base::Context& ctx, const db::GridContext& grid, std::string_view grouping,
    GridAnchors anchors, int64_t total, int64_t start, int64_t count) const {
  // Comparing with what is left avoids overflow in start + count for a huge count: start 10 and
  // total 100 give end 100 for any count from 90 up. A start at or past the total, or a count of
  // zero, ends in the empty result below.
  const int64_t end = count >= total - start ? total : start + count;
  if (start >= end) return std::vector<db::GridEntryRow>{};
  const MediaRange media = MediaRangeForVisualRange(anchors, start, end);
  if (media.count <= 0) return BuildGridEntryRows(anchors, {}, start, end);
  // The total includes one header per anchor, so taking the number of anchors away leaves the
  // number of media.
  const MediaRuns runs =
      BX_TRY(MediaPageForMediaRange(ctx, grid, grouping, anchors, start, end - start, media.offset,
                                    media.count, total - Count(anchors.size())));
  return BuildGridEntryRows(anchors, runs, start, end);
}

base::Result<MediaRuns> GridReader::MediaPageForMediaRange(
    const base::Context& ctx, const db::GridContext& grid, std::string_view grouping,
    GridAnchors anchors, int64_t visual_start, int64_t visual_count, int64_t offset, int64_t limit,
    int64_t media_total) const {
  if (SupportsSectionBoundedGridQuery(grid.query, grid.collection_id, anchors)) {
    return MediaPageBySections(ctx, grid, grouping, anchors, media_total, offset, limit);
  }
  return MediaPage(ctx, grid, grouping, visual_start, visual_count, offset, limit);
}

// Reads the range as one run per section touched. With sections of 5 and 2 media, offset 3 and
// limit 3 need two media from offset 3 and one from offset 5. All the section reads, with any
// checks they make, are measured as a single query.
base::Result<MediaRuns> GridReader::MediaPageBySections(const base::Context& ctx,
                                                        const db::GridContext& grid,
                                                        std::string_view grouping,
                                                        GridAnchors anchors, int64_t media_total,
                                                        int64_t offset, int64_t limit) const {
  const std::vector<GridMediaSectionPage> pages =
      GridMediaSectionPagesForMediaRange(anchors, media_total, offset, offset + limit);
  if (pages.empty()) return MediaRuns{};
  const bool has_undated = HasUndatedSection(anchors);
  return MeasureGridQuery(
      logger_, clock_, "GetGridMediaPageBySection", grid, grouping,
      base::Attrs("media_offset", offset, "media_limit", limit, "sections", Count(pages.size())),
      [&]() -> MeasuredQuery<MediaRuns> {
        MediaRuns runs;
        runs.reserve(pages.size());
        int64_t rows = 0;
        for (const GridMediaSectionPage& page : pages) {
          auto part = SectionPage(ctx, grid, grouping, page, has_undated);
          // One failed section fails the whole page and the runs already read are discarded; the
          // log still tells how many rows had arrived.
          if (!part) return {std::move(part).error(), base::Attrs("rows", rows)};
          rows += Count(part->size());
          // Each run carries its own offset, so a section that returns fewer rows than asked does
          // not shift the media of the next one.
          runs.push_back({page.media_offset, std::move(*part)});
        }
        return {std::move(runs), base::Attrs("rows", rows)};
      });
}

base::Result<std::vector<db::Medium>> GridReader::SectionPage(const base::Context& ctx,
                                                              const db::GridContext& grid,
                                                              std::string_view grouping,
                                                              const GridMediaSectionPage& page,
                                                              bool has_undated) const {
  // The zero time names no bucket, so the undated section goes straight to the read by position.
  if (!page.anchor.ts.IsZero()) {
    const SortOrderRange range = GridGroupingSortOrderRange(grouping, page.anchor.ts);
    const int64_t size = page.section_end - page.anchor.media_offset;
    // The check costs a query and is skipped when the grid has no undated media. An error in it is
    // returned at once and does not lead to the read by position.
    if (!has_undated || BX_TRY(RangeHoldsOnlyItsSection(ctx, grid, range, size))) {
      // The offset counts from the start of the section: a page at media offset 150 in a section
      // that starts at 120 asks for offset 30. This holds only if the range contains nothing but
      // the section's media.
      return repo_.GetGridQueryMediaPageInSortOrderRange(
          ctx, grid, range.low, range.high, page.media_offset - page.anchor.media_offset,
          page.limit);
    }
  }
  return repo_.GetGridQueryMediaPage(ctx, grid, page.media_offset, page.limit);
}

// Comparing sizes is enough because the section's own media lie in its range: 41 ids for a section
// of 40 mean that one from elsewhere fell in, which would shift the offsets inside the range.
base::Result<bool> GridReader::RangeHoldsOnlyItsSection(const base::Context& ctx,
                                                        const db::GridContext& grid,
                                                        const SortOrderRange& range,
                                                        int64_t section_size) const {
  const auto ids =
      BX_TRY(repo_.GetGridQueryMediaIDsInSortOrderRange(ctx, grid, range.low, range.high));
  return Count(ids.size()) == section_size;
}

base::Result<MediaRuns> GridReader::MediaPage(const base::Context& ctx, const db::GridContext& grid,
                                              std::string_view grouping, int64_t visual_start,
                                              int64_t visual_count, int64_t offset,
                                              int64_t limit) const {
  return MeasureGridQuery(
      logger_, clock_, "GetGridMediaPage", grid, grouping,
      base::Attrs("visual_offset", visual_start, "visual_limit", visual_count, "media_offset",
                  offset, "media_limit", limit),
      [&]() -> MeasuredQuery<MediaRuns> {
        auto media = repo_.GetGridQueryMediaPage(ctx, grid, offset, limit);
        if (!media) return {std::move(media).error(), base::Attrs("rows", int64_t{0})};
        // Counted before the move below; the braces are evaluated from left to right, so counting
        // there would look at a moved-from vector.
        const int64_t rows = Count(media->size());
        return {MediaRuns{{offset, std::move(*media)}}, base::Attrs("rows", rows)};
      });
}

base::Result<std::vector<int64_t>> GridReader::MediaIDsInVisualRange(const base::Context& ctx,
                                                                     const db::GridContext& grid,
                                                                     std::string_view grouping,
                                                                     int64_t start,
                                                                     int64_t end_exclusive) const {
  const db::GridGrouping text(grouping);
  return MeasureGridQuery(logger_, clock_, "GetGridMediaIDsInVisualRange", grid, grouping,
                          base::Attrs("start", start, "end_exclusive", end_exclusive),
                          [&]() -> MeasuredQuery<std::vector<int64_t>> {
                            auto ids = repo_.GetGridMediaIDsInVisualRange(ctx, grid, text, start,
                                                                          end_exclusive);
                            const int64_t n = ids ? Count(ids->size()) : 0;
                            return {std::move(ids), base::Attrs("ids", n)};
                          });
}

// Tries the one section that can hold the medium and falls back to the repository when the medium
// is unknown, has no capture time or is not found there. A failed section read is returned as an
// error, without the fallback.
base::Result<std::optional<int64_t>> GridReader::MediaVisualIndex(const base::Context& ctx,
                                                                  const db::GridContext& grid,
                                                                  std::string_view grouping,
                                                                  GridAnchors anchors,
                                                                  int64_t total, int64_t id) const {
  if (SupportsSectionBoundedGridQuery(grid.query, grid.collection_id, anchors)) {
    const std::optional<db::Medium> medium = repo_.FindMediaById(ctx, id);
    if (medium && medium->ts) {
      // Sections run from the newest bucket back; the medium's is the first that starts
      // at or before its capture time.
      const auto section = std::ranges::partition_point(anchors, [&](const GridSectionAnchor& a) {
        // The search needs the anchors that pass to come before those that fail, so the undated
        // one at the end must fail. For days 5, 3 and 1 and a medium taken on day 3, only day 5
        // passes and day 3 is the result.
        return !a.ts.IsZero() && GridGroupingTimeRange(grouping, a.ts).start > *medium->ts;
      });
      if (section != anchors.end()) {
        const size_t position = static_cast<size_t>(section - anchors.begin());
        const auto ids = BX_TRY(MediaIDsInSection(ctx, grid, grouping, anchors, total, position));
        if (auto it = std::ranges::find(ids, id); it != ids.end()) {
          // The 1 steps over the section's header: with the header at 6, the second medium of the
          // section is at 6 + 1 + 1 = 8.
          return std::optional<int64_t>(section->index + 1 + (it - ids.begin()));
        }
      }
    }
  }
  return repo_.GetGridMediaVisualIndex(ctx, grid, db::GridGrouping(grouping), id);
}

// `section` must be a valid position in `anchors`. The section ends where the next one starts, and
// the last one ends at the number of media: for sections of 5 and 2 and a total of 9, the last
// ends at 9 - 2 = 7 and has size 2.
base::Result<std::vector<int64_t>> GridReader::MediaIDsInSection(const base::Context& ctx,
                                                                 const db::GridContext& grid,
                                                                 std::string_view grouping,
                                                                 GridAnchors anchors, int64_t total,
                                                                 size_t section) const {
  const GridSectionAnchor& anchor = anchors[section];
  const int64_t media_end = section + 1 < anchors.size() ? anchors[section + 1].media_offset
                                                         : total - Count(anchors.size());
  const int64_t size = media_end - anchor.media_offset;
  const bool has_undated = HasUndatedSection(anchors);
  return MeasureGridQuery(
      logger_, clock_, "GetGridMediaIDsBySection", grid, grouping,
      base::Attrs("section_media_offset", anchor.media_offset),
      [&]() -> MeasuredQuery<std::vector<int64_t>> {
        // The inner lambda catches the early returns of BX_TRY, so a failed read still reaches the
        // lines below and is logged with 0 ids.
        auto ids = [&]() -> base::Result<std::vector<int64_t>> {
          if (!anchor.ts.IsZero()) {
            const SortOrderRange range = GridGroupingSortOrderRange(grouping, anchor.ts);
            auto in_range = BX_TRY(
                repo_.GetGridQueryMediaIDsInSortOrderRange(ctx, grid, range.low, range.high));
            // The same size check as in RangeHoldsOnlyItsSection, made here on the ids already
            // read, so that it costs no second query.
            if (!has_undated || Count(in_range.size()) == size) return in_range;
          }
          std::vector<int64_t> by_position;
          // The read by position returns whole media, of which only the ids are kept, in the order
          // of the grid.
          for (const db::Medium& m :
               BX_TRY(repo_.GetGridQueryMediaPage(ctx, grid, anchor.media_offset, size))) {
            by_position.push_back(m.id);
          }
          return by_position;
        }();
        const int64_t n = ids ? Count(ids->size()) : 0;
        return {std::move(ids), base::Attrs("ids", n)};
      });
}

}  // namespace brendolax::viewmodels
