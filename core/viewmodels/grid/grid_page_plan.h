// How a range of visual indexes turns into repository queries and back into entry rows:
// which media the range covers, how that media range splits at section boundaries, and
// how media and section headers interleave again. Pure functions over the anchors.
//
// Media offsets count media only, 0 being the newest; a visual index adds the headers
// at or before the position. Ranges are [start, end).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/db/queries/medium.h"
#include "core/db/repo/grid_rows.h"
#include "core/viewmodels/grid/grid_sections.h"

namespace brendolax::viewmodels {

// The number of anchors whose index is below `visual_index`.
int64_t CountAnchorsBeforeVisualIndex(GridAnchors anchors, int64_t visual_index);

struct MediaRange {
  int64_t offset = 0;
  int64_t count = 0;

  friend bool operator==(const MediaRange&, const MediaRange&) = default;
};
// The media a visual range covers; a range that starts on a header starts with that
// section's first medium.
MediaRange MediaRangeForVisualRange(GridAnchors anchors, int64_t start, int64_t end);

// Whether the query's media can be asked for section by section, by sort-key range:
// the timeline, the views ordered by capture time (surrounding white space ignored) and,
// in an album, only the album's own media. Never without anchors.
bool SupportsSectionBoundedGridQuery(std::string_view query, int64_t collection_id,
                                     GridAnchors anchors);

// One section's share of a media range.
struct GridMediaSectionPage {
  GridSectionAnchor anchor;
  int64_t media_offset = 0;  // absolute, not within the section
  int64_t limit = 0;
  int64_t section_end = 0;  // the media offset where the section ends

  friend bool operator==(const GridMediaSectionPage&, const GridMediaSectionPage&) = default;
};
std::vector<GridMediaSectionPage> GridMediaSectionPagesForMediaRange(GridAnchors anchors,
                                                                     int64_t media_total,
                                                                     int64_t start, int64_t end);

// Media read for a media range, in runs of consecutive media from the run's own media
// offset. Read section by section, a section that holds fewer media than its anchors
// promise (one removed since the sections were read) leaves a gap at its end rather than
// moving the next section's media up under its header.
struct MediaRun {
  int64_t offset = 0;
  std::vector<db::Medium> media;
};
using MediaRuns = std::vector<MediaRun>;

// Headers of the anchors within [visual_start, visual_end) and the media of the runs
// that land there, in visual order; media beyond the range are dropped.
std::vector<db::GridEntryRow> BuildGridEntryRows(GridAnchors anchors, const MediaRuns& runs,
                                                 int64_t visual_start, int64_t visual_end);

}  // namespace brendolax::viewmodels
