// The timeline-grid area of the repository. Grid reads hold the reader lock for their
// whole run; the numbering is computed in the store, one statement per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/grid_rows.h"
#include "core/db/repo/grid_source.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"
#include "core/db/repo/timeline_sections.h"

namespace brendolax::db {

class RepoGrid : public virtual RepoCore {
 public:
  // One row per section in visual order; "invalid query: %s %w" for a prefix id
  // without a valid number.
  base::Result<std::vector<GridStructureRow>> GetGridStructure(const base::Context& ctx,
                                                               const GridContext& grid,
                                                               const GridGrouping& grouping);
  // The entries of the whole grid, 0 when it has no section.
  base::Result<int64_t> CountGridEntries(const base::Context& ctx, const GridContext& grid,
                                         const GridGrouping& grouping);
  base::Result<std::vector<GridSectionAnchorRow>> GetGridSectionAnchors(
      const base::Context& ctx, const GridContext& grid, const GridGrouping& grouping);
  // Headers and media with offset <= visual index < offset + count.
  base::Result<std::vector<GridEntryRow>> GetGridEntriesPage(const base::Context& ctx,
                                                             const GridContext& grid,
                                                             const GridGrouping& grouping,
                                                             int64_t offset, int64_t count);
  // Ids of the media with start <= visual index < end, in visual order.
  base::Result<std::vector<int64_t>> GetGridMediaIDsInVisualRange(const base::Context& ctx,
                                                                  const GridContext& grid,
                                                                  const GridGrouping& grouping,
                                                                  int64_t start, int64_t end);
  // The medium's visual index and true; 0 and false when the grid does not show it; the
  // store's error when the read fails.
  struct GridVisualIndex {
    int64_t index = 0;
    bool found = false;
  };
  base::Result<GridVisualIndex> GetGridMediaVisualIndex(const base::Context& ctx,
                                                        const GridContext& grid,
                                                        const GridGrouping& grouping,
                                                        int64_t media_id);
  // Media by position among the grid's media, in display order. Filled: id, ts, type,
  // state, liked, hidden, meta_data, owner_id, local_size.
  base::Result<std::vector<Medium>> GetGridQueryMediaPage(const base::Context& ctx,
                                                          const GridContext& grid, int64_t offset,
                                                          int64_t limit);
  // Media with from <= sort key < to, newest first, as GetGridQueryMediaPage fills them.
  base::Result<std::vector<Medium>> GetGridQueryMediaPageInSortOrderRange(const base::Context& ctx,
                                                                          const GridContext& grid,
                                                                          int64_t from, int64_t to,
                                                                          int64_t offset,
                                                                          int64_t limit);
  base::Result<std::vector<int64_t>> GetGridQueryMediaIDsInSortOrderRange(const base::Context& ctx,
                                                                          const GridContext& grid,
                                                                          int64_t from, int64_t to);
  // Up to n photos and live photos in random order, with id, ts and local_reference.
  base::Result<std::vector<Medium>> GetRandomGridQueryMediaCandidates(const base::Context& ctx,
                                                                      const GridContext& grid,
                                                                      int64_t n);
  // Whole rows of "liked", "hidden", "trashed" or (any other name) the timeline.
  base::Result<std::vector<Medium>> GetGridMediaPage(const base::Context& ctx,
                                                     std::string_view filter, int64_t offset,
                                                     int64_t limit);
  // The media count of the same filter names.
  base::Result<int64_t> CountGridMedia(const base::Context& ctx, std::string_view filter);

 protected:
  ~RepoGrid() override = 0;

 private:
  // The structure under a lock the caller holds.
  base::Result<std::vector<GridStructureRow>> GetGridStructureLocked(const base::Context& ctx,
                                                                     const GridContext& grid,
                                                                     const GridGrouping& grouping);
  base::Result<GridSource> GridSourceFor(const GridContext& grid, std::string_view columns);
  // The sections tallied from every medium of the grid.
  base::Result<std::vector<TimelineSection>> ScanGridSections(const base::Context& ctx,
                                                              const GridContext& grid,
                                                              const GridGrouping& grouping);
  // The timeline's sections summed from its hours, or nothing when a medium's sort key
  // does not match its capture time, which only the scan places rightly.
  base::Result<std::optional<std::vector<TimelineSection>>> SumTimelineSections(
      const base::Context& ctx, const GridGrouping& grouping);
};

}  // namespace brendolax::db
