// The timeline grid's reads of the repository, each timed and logged: the section
// structure, the entries of a visual range and the media ids of a range or a section.
//
// Entries come from one of two strategies. The plain one asks for media by offset in the
// grid's order, which the store answers by walking every earlier medium. The
// section-bounded one splits the range at section boundaries and asks, per section, for
// the media of the section's time bucket by sort-key range with an offset inside the
// section, so that any page of a large library costs about as much as the first.
//
// Media without a capture time form the last section; their sort keys are arbitrary and
// may fall inside a dated section's range, where the store would count them. While a
// grid has such media, each dated section is first checked to hold only its own media
// (one id query over the section's range) and is read by position when it does not;
// the undated section itself is always read by position.
//
// Nothing here touches view-model state: callers pass copies of what they hold under
// their lock.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/grid_rows.h"
#include "core/db/repo/grid_source.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_repository.h"
#include "core/viewmodels/grid/grid_sections.h"
#include "core/viewmodels/grid/grid_time.h"

namespace brendolax::viewmodels {

struct GridStructure {
  int64_t total = 0;  // media plus headers
  std::vector<GridSectionAnchor> anchors;
};

class GridReader {
 public:
  // The repository, the translations and the clock must outlive the reader.
  GridReader(GridRepository& repo, const i18n::Translations& translations, base::Logger logger,
             base::Clock& clock)
      : repo_(repo), translations_(translations), logger_(std::move(logger)), clock_(clock) {}

  // The sections of `grid` with their header labels for `grouping`.
  base::Result<GridStructure> LoadStructure(const base::Context& ctx, const db::GridContext& grid,
                                            std::string_view grouping) const;

  // The headers and media at visual indexes [start, min(start + count, total)), in visual
  // order. A range of headers only costs no query.
  base::Result<std::vector<db::GridEntryRow>> EntriesPage(const base::Context& ctx,
                                                          const db::GridContext& grid,
                                                          std::string_view grouping,
                                                          GridAnchors anchors, int64_t total,
                                                          int64_t start, int64_t count) const;

  // `limit` media from media offset `offset`, in grid order, by the strategy the grid
  // allows, each run at its own offset; `visual_start` and `visual_count` only describe
  // the request in the log.
  base::Result<MediaRuns> MediaPageForMediaRange(const base::Context& ctx,
                                                 const db::GridContext& grid,
                                                 std::string_view grouping, GridAnchors anchors,
                                                 int64_t visual_start, int64_t visual_count,
                                                 int64_t offset, int64_t limit,
                                                 int64_t media_total) const;

  // The media ids at visual indexes [start, end_exclusive), in visual order.
  base::Result<std::vector<int64_t>> MediaIDsInVisualRange(const base::Context& ctx,
                                                           const db::GridContext& grid,
                                                           std::string_view grouping, int64_t start,
                                                           int64_t end_exclusive) const;

  // The visual index of medium `id`, or nothing when the grid does not show it. Where
  // the grid pages by section, the section that the medium's capture time names is read
  // (one bounded id query) and the medium looked for in it; otherwise, or when it is not
  // there, the repository numbers the whole grid.
  base::Result<std::optional<int64_t>> MediaVisualIndex(const base::Context& ctx,
                                                        const db::GridContext& grid,
                                                        std::string_view grouping,
                                                        GridAnchors anchors, int64_t total,
                                                        int64_t id) const;

  // The media ids of the section at position `section` of `anchors`, newest first: those
  // of the time bucket that holds the anchor's time, by sort-key range (by position when
  // that range is not the section's alone).
  base::Result<std::vector<int64_t>> MediaIDsInSection(const base::Context& ctx,
                                                       const db::GridContext& grid,
                                                       std::string_view grouping,
                                                       GridAnchors anchors, int64_t total,
                                                       size_t section) const;

 private:
  base::Result<MediaRuns> MediaPageBySections(const base::Context& ctx, const db::GridContext& grid,
                                              std::string_view grouping, GridAnchors anchors,
                                              int64_t media_total, int64_t offset,
                                              int64_t limit) const;
  base::Result<std::vector<db::Medium>> SectionPage(const base::Context& ctx,
                                                    const db::GridContext& grid,
                                                    std::string_view grouping,
                                                    const GridMediaSectionPage& page,
                                                    bool has_undated) const;
  base::Result<bool> RangeHoldsOnlyItsSection(const base::Context& ctx, const db::GridContext& grid,
                                              const SortOrderRange& range,
                                              int64_t section_size) const;
  base::Result<MediaRuns> MediaPage(const base::Context& ctx, const db::GridContext& grid,
                                    std::string_view grouping, int64_t visual_start,
                                    int64_t visual_count, int64_t offset, int64_t limit) const;

  GridRepository& repo_;
  const i18n::Translations& translations_;
  base::Logger logger_;
  base::Clock& clock_;
};

}  // namespace brendolax::viewmodels
