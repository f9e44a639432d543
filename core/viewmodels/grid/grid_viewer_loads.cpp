// What the viewer reads of the grid around the medium it shows: the window of pages and
// the nearest media on each side. The grid's fields are copied under the lock; queries
// and delegate calls run without it.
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
  auto rows = reader_.MediaPageForMediaRange(ctx, grid, grouping, anchors, visual, 0, start, limit,
                                             media_total);
  if (!rows || rows->empty()) return {};

  bool blur = true;
  {
    auto lock = vm_.Lock();
    blur = blur_hidden_;
  }
  std::vector<ViewerPage> pages;
  pages.reserve(rows->size());
  for (size_t i = 0; i < rows->size(); ++i) {
    const db::Medium& row = (*rows)[i];
    pages.push_back(
        BuildViewerPageItem(delegate, row.id, start + static_cast<int64_t>(i), blur, row.type));
  }
  return pages;
}

ViewerNeighbours GridViewModel::LoadAdjacentViewerIDs(const base::Context& ctx, int64_t visual) {
  const auto [grid, grouping, total, anchors] = CopyReadState();
  ViewerNeighbours found;
  if (visual > 0) {
    const int64_t from = std::max<int64_t>(visual - kNeighbourReach, 0);
    auto rows = reader_.EntriesPage(ctx, grid, grouping, anchors, total, from, visual - from);
    if (rows) {
      for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
        if (!it->medium) continue;
        found.prev_id = it->medium->id;
        found.prev_visual = it->index;
        break;
      }
    }
  }
  if (visual < total - 1) {
    const int64_t from = visual + 1;
    const int64_t end = std::min(visual + kNeighbourReach + 1, total);
    auto rows = reader_.EntriesPage(ctx, grid, grouping, anchors, total, from, end - from);
    if (rows) {
      for (const db::GridEntryRow& row : *rows) {
        if (!row.medium) continue;
        found.next_id = row.medium->id;
        found.next_visual = row.index;
        break;
      }
    }
  }
  return found;
}

}  // namespace brendolax::viewmodels
