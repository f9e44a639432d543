/*
 * Turns a visual range into a media range, cuts that at section boundaries into pages to query,
 * and merges the media read with the headers into rows. The link between both countings is that
 * the header of anchor i sits at its media offset plus i. The anchors must therefore be sorted by
 * index and by media offset alike, as the lookups are bisections over one or the other.
 */
#include "core/viewmodels/grid/grid_page_plan.h"

#include <algorithm>
#include <array>

#include "core/db/repo/grid_source.h"
#include "core/viewmodels/grid/grid_filters.h"

namespace brendolax::viewmodels {

namespace {

// The views whose order is the capture time's, so that a section is a sort-key range.
constexpr std::array<std::string_view, 11> kSectionPagedQueries = {
    "",
    db::kGridQueryVideos,
    db::kGridQueryUnsorted,
    db::kGridQueryUploaded,
    db::kGridQueryAllLocal,
    db::kGridQueryLiked,
    db::kGridQueryNotUploaded,
    db::kGridQueryHidden,
    db::kGridQueryPhotos,
    db::kGridQueryMotionPhotos,
    db::kGridQueryTrashed,
};

// The first anchor whose media offset is not below `offset`.
GridAnchors::iterator FirstAnchorFromMediaOffset(GridAnchors anchors, int64_t offset) {
  return std::lower_bound(anchors.begin(), anchors.end(), offset,
                          [](const GridSectionAnchor& a, int64_t v) { return a.media_offset < v; });
}

}  // namespace

int64_t CountAnchorsBeforeVisualIndex(GridAnchors anchors, int64_t visual_index) {
  return std::lower_bound(anchors.begin(), anchors.end(), visual_index,
                          [](const GridSectionAnchor& a, int64_t v) { return a.index < v; }) -
         anchors.begin();
}

// Each bound drops the headers before it. With sections of 3 and 3 media the headers sit at 0 and
// 4: [3, 6) becomes 3 - 1 = 2 to 6 - 2 = 4, so offset 2 and count 2. A range of just the header,
// [4, 5), gives offset 3 and count 0.
MediaRange MediaRangeForVisualRange(GridAnchors anchors, int64_t start, int64_t end) {
  const int64_t first = std::max<int64_t>(start - CountAnchorsBeforeVisualIndex(anchors, start), 0);
  const int64_t last = std::max<int64_t>(end - CountAnchorsBeforeVisualIndex(anchors, end), 0);
  return {first, first < last ? last - first : 0};
}

bool SupportsSectionBoundedGridQuery(std::string_view query, int64_t collection_id,
                                     GridAnchors anchors) {
  if (anchors.empty()) return false;
  const std::string_view trimmed = TrimQuery(query);
  if (collection_id > 0) return trimmed.empty();
  return std::ranges::find(kSectionPagedQueries, trimmed) != kSectionPagedQueries.end();
}

// For sections of 3 and 3 media, the range [2, 5) gives one medium from offset 2 and two from
// offset 3.
std::vector<GridMediaSectionPage> GridMediaSectionPagesForMediaRange(GridAnchors anchors,
                                                                     int64_t media_total,
                                                                     int64_t start, int64_t end) {
  std::vector<GridMediaSectionPage> pages;
  if (start >= end) return pages;
  // The last section has no anchor after it, so the total closes it.
  const auto section_end = [&](size_t i) {
    return i + 1 < anchors.size() ? anchors[i + 1].media_offset : media_total;
  };
  // Bisection for the first section that ends after `start`: the sections before it
  // hold none of the range.
  size_t i = 0;
  // Sections before `i` end at or before `start`; those from `hi` on end after it.
  for (size_t hi = anchors.size(); i < hi;) {
    const size_t mid = i + (hi - i) / 2;
    if (section_end(mid) <= start) {
      i = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (; i < anchors.size() && anchors[i].media_offset < end; ++i) {
    const int64_t page_start = std::max(anchors[i].media_offset, start);
    const int64_t page_end = std::min(section_end(i), end);
    // Fails for a section without media, whose anchor shares its offset with the next one.
    if (page_start < page_end) {
      pages.push_back({anchors[i], page_start, page_end - page_start, section_end(i)});
    }
  }
  return pages;
}

std::vector<db::GridEntryRow> BuildGridEntryRows(GridAnchors anchors, const MediaRuns& runs,
                                                 int64_t visual_start, int64_t visual_end) {
  size_t media = 0;
  for (const MediaRun& run : runs) media += run.media.size();
  std::vector<db::GridEntryRow> rows;
  rows.reserve(media + 4);
  for (auto a = anchors.begin() + CountAnchorsBeforeVisualIndex(anchors, visual_start);
       a != anchors.end() && a->index < visual_end; ++a) {
    rows.push_back({.index = a->index, .is_header = true, .timestamp = a->ts, .medium = {}});
  }
  for (const MediaRun& run : runs) {
    // Points past the headers already counted, so its distance from the start is what a medium's
    // index adds. A run from offset 2, with headers at offsets 0 and 3, starts at 1: medium 2
    // lands on 3, then the header at offset 3 is passed and medium 3 lands on 5.
    auto section = FirstAnchorFromMediaOffset(anchors, run.offset);
    for (size_t k = 0; k < run.media.size(); ++k) {
      const int64_t offset = run.offset + static_cast<int64_t>(k);
      // The sections that begin at this medium put their header before it.
      while (section != anchors.end() && section->media_offset == offset) ++section;
      const int64_t index = offset + (section - anchors.begin());
      if (index < visual_start || index >= visual_end) continue;
      rows.push_back({.index = index,
                      .is_header = false,
                      .timestamp = run.media[k].ts.value_or(base::Time()),
                      .medium = run.media[k]});
    }
  }
  // Headers were added first and media after them; sorting by index interleaves the two.
  std::ranges::sort(rows, {}, &db::GridEntryRow::index);
  return rows;
}

}  // namespace brendolax::viewmodels
