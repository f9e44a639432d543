// What the viewer reads of the grid around the medium it shows: the window of pages,
// the nearest media on each side and where a medium is. The grid's fields are copied under the
// lock; queries and delegate calls run without it.
#include <algorithm>

#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

namespace {

// How far the neighbour search reaches on each side: always past a section header.
constexpr int64_t kNeighbourReach = 10;

}  // namespace

GridViewModel::ReadState GridViewModel::CopyReadState() {
  auto lock = vm_.Lock();
  return ReadStateLocked();
}

GridViewModel::ReadState GridViewModel::ReadStateLocked() const {
  return {grid_context_, std::string(ToRepoGridGrouping(grouping_)), total_count_,
          section_anchors_};
}

std::vector<ViewerPage> GridViewModel::LoadViewerPageItems(const base::Context& ctx,
                                                           GridDelegate* delegate, int64_t visual,
                                                           int direction) {
  const auto [grid, grouping, total, anchors] = CopyReadState();
  const int64_t media_total = total - static_cast<int64_t>(anchors.size());
  const int64_t media_index = visual - CountAnchorsBeforeVisualIndex(anchors, visual);
  if (media_total <= 0 || media_index < 0 || media_index >= media_total) return {};

  // Cut at the grid's ends, not shifted: the first medium has no pages before it. At
  // most nine pages, the first of them `before` behind.
  const ViewerWindowShape shape = ViewerWindowShapeFor(direction);
  const int64_t start = std::max<int64_t>(media_index - shape.before, 0);
  const int64_t last = std::min(media_index + shape.after, media_total - 1);
  const int64_t limit = std::min(last - start + 1, kMaxViewerPages);
  auto runs = reader_.MediaPageForMediaRange(ctx, grid, grouping, anchors, visual, 0, start, limit,
                                             media_total);
  if (!runs) return {};

  bool blur = true;
  {
    auto lock = vm_.Lock();
    blur = blur_hidden_;
  }
  std::vector<ViewerPage> pages;
  for (const MediaRun& run : *runs) {
    for (size_t i = 0; i < run.media.size(); ++i) {
      const db::Medium& row = run.media[i];
      pages.push_back(BuildViewerPageItem(delegate, row.id, run.offset + static_cast<int64_t>(i),
                                          blur, row.type));
    }
  }
  return pages;
}

ViewerNeighbours GridViewModel::LoadAdjacentViewerIDs(const base::Context& ctx, int64_t visual,
                                                      int sides, int64_t skip) {
  const auto [grid, grouping, total, anchors] = CopyReadState();
  auto usable = [skip](const db::GridEntryRow& row) {
    return row.medium && row.medium->id != skip;
  };
  ViewerNeighbours found;
  if (sides <= 0 && visual > 0) {
    const int64_t from = std::max<int64_t>(visual - kNeighbourReach, 0);
    auto rows = reader_.EntriesPage(ctx, grid, grouping, anchors, total, from, visual - from);
    if (rows) {
      for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
        if (!usable(*it)) continue;
        found.prev_id = it->medium->id;
        found.prev_visual = it->index;
        break;
      }
    }
  }
  if (sides >= 0 && visual < total - 1) {
    const int64_t from = visual + 1;
    const int64_t end = std::min(visual + kNeighbourReach + 1, total);
    auto rows = reader_.EntriesPage(ctx, grid, grouping, anchors, total, from, end - from);
    if (rows) {
      for (const db::GridEntryRow& row : *rows) {
        if (!usable(row)) continue;
        found.next_id = row.medium->id;
        found.next_visual = row.index;
        break;
      }
    }
  }
  return found;
}

std::optional<GridViewModel::LocatedMedium> GridViewModel::LocateMedium(const base::Context& ctx,
                                                                        int64_t id) {
  ReadState read;
  {
    auto lock = vm_.Lock();
    if (const std::shared_ptr<InViewItem> tile = cache_.TileOf(id)) {
      return LocatedMedium{.visual = tile->index(), .media_type = tile->mediatype()};
    }
    read = ReadStateLocked();
  }
  auto stored =
      reader_.MediaVisualIndex(ctx, read.grid, read.grouping, read.anchors, read.total, id);
  if (!stored || !*stored) return std::nullopt;
  return LocatedMedium{.visual = **stored};
}

}  // namespace brendolax::viewmodels
