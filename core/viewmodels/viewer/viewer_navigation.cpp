// Moving the viewer: steps and jumps to other media of the grid, and leaving a medium
// that no longer belongs to what the grid shows.
#include <utility>

#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/viewer/grid_viewer.h"

namespace brendolax::viewmodels {

std::optional<int64_t> GridViewer::FindVisualIndexOfMediaLocked(int64_t id) const {
  for (const ViewerPage& p : state_.page_items) {
    if (p.id != id) continue;
    const int64_t media_index = p.page.mediaindex();
    int64_t headers = 0;
    for (const GridSectionAnchor& anchor : grid_.section_anchors_) {
      if (anchor.media_offset > media_index) break;
      ++headers;
    }
    return media_index + headers;
  }
  if (const std::shared_ptr<InViewItem> tile = grid_.cache_.TileOf(id)) return tile->index();
  return std::nullopt;
}

void GridViewer::NavigateWithContext(const base::Context& ctx, int64_t target) {
  if (ctx.Done()) return;
  Navigation nav;
  Move move{.id = target};
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    if (!state_.open) return;
    // The medium shown: only the navigation under way ends.
    if (target == state_.current_id) return AbandonNavigationLocked();
    nav = BeginNavigationLocked(ctx);
    if (target != 0 && target == state_.next_id) {
      move = {.id = target, .visual = state_.next_visual, .direction = 1, .step = true};
    } else if (target != 0 && target == state_.prev_id) {
      move = {.id = target, .visual = state_.prev_visual, .direction = -1, .step = true};
    } else if (const std::optional<int64_t> visual = FindVisualIndexOfMediaLocked(target)) {
      move.visual = *visual;
      move.direction = *visual > state_.current_visual   ? 1
                       : *visual < state_.current_visual ? -1
                                                         : 0;
    } else {
      // Only media the window or the grid holds can be reached.
      lock.unlock();
      return FinishNavigation(nav.cancel, nav.seq);
    }
    move.left_id = state_.current_id;
    move.left_visual = state_.current_visual;
    delegate = grid_.delegate_;
  }
  const NavigationEnd end{*this, nav};
  ShowMove(nav, delegate, move);
}

void GridViewer::ShowMove(const Navigation& nav, const std::shared_ptr<GridDelegate>& delegate,
                          const Move& move) {
  if (!delegate || nav.ctx.Done()) return;
  int64_t media_index = 0;
  {
    auto lock = grid_.vm_.Lock();
    media_index = move.visual - CountAnchorsBeforeVisualIndex(grid_.section_anchors_, move.visual);
  }
  ViewerItemInfo info = delegate->GetItem(move.id);
  std::optional<ViewerMetaData> meta = delegate->GetMetaData(move.id);
  std::vector<ViewerSearchLabel> labels = ToViewerLabels(delegate->GetViewerLabels(move.id));
  ViewerNeighbours neighbours =
      grid_.LoadAdjacentViewerIDs(nav.ctx, move.visual, move.step ? move.direction : 0, move.skip);
  if (move.step && move.direction > 0) {
    neighbours.prev_id = move.left_id;
    neighbours.prev_visual = move.left_visual;
  } else if (move.step) {
    neighbours.next_id = move.left_id;
    neighbours.next_visual = move.left_visual;
  }
  std::vector<ViewerPage> pages =
      grid_.LoadViewerPageItems(nav.ctx, delegate.get(), move.visual, move.direction);
  PrefetchViewerMediaWithContext(
      nav.ctx, delegate.get(), ViewerPrefetchIDsFromPageItems(pages, media_index, move.direction));
  if (nav.ctx.Done()) return;

  auto lock = grid_.vm_.Lock();
  if (!state_.open || nav.ctx.Done() || nav.seq != navigation_seq_) return;
  state_.current_id = move.id;
  state_.current_visual = move.visual;
  state_.prev_id = neighbours.prev_id;
  state_.prev_visual = neighbours.prev_visual;
  state_.next_id = neighbours.next_id;
  state_.next_visual = neighbours.next_visual;
  state_.item_info = std::move(info);
  state_.meta_data = std::move(meta);
  state_.labels = std::move(labels);
  // Also when empty: the medium then shows as a loading page.
  state_.page_items = std::move(pages);
  // The grid behind the viewer follows it.
  CentreGridLocked(move.visual);
  grid_.NotifyGridAndViewer(std::move(lock));
}

void GridViewer::RemoveCurrentItem(const base::Context& ctx) {
  int64_t removed = 0;
  int64_t next = 0;
  int64_t prev = 0;
  {
    auto lock = grid_.vm_.Lock();
    if (!state_.open) return;
    removed = state_.current_id;
    next = state_.next_id;
    prev = state_.prev_id;
    if (next == 0 && prev == 0) return ResetToClosedLocked(std::move(lock));
  }
  // The positions known so far may still count the medium left; the grid's own reload
  // after the change may not have run yet.
  grid_.RefreshVisibleRangeWithContext(ctx);
  for (const auto& [id, direction] : {std::pair{next, 1}, std::pair{prev, -1}}) {
    if (id == 0) continue;
    if (MoveOnFrom(ctx, removed, id, direction) == MoveResult::kDone) return;
  }
  // Neither neighbour is in the grid any more.
  auto lock = grid_.vm_.Lock();
  if (state_.open && state_.current_id == removed) ResetToClosedLocked(std::move(lock));
}

GridViewer::MoveResult GridViewer::MoveOnFrom(const base::Context& ctx, int64_t removed, int64_t id,
                                              int direction) {
  Navigation nav;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    // The user has moved on already.
    if (!state_.open || state_.current_id != removed || ctx.Done()) return MoveResult::kDone;
    nav = BeginNavigationLocked(ctx);
    delegate = grid_.delegate_;
  }
  const NavigationEnd end{*this, nav};
  if (!delegate) return MoveResult::kDone;
  const std::optional<GridViewModel::LocatedMedium> located = grid_.LocateMedium(nav.ctx, id);
  if (!located) return nav.ctx.Done() ? MoveResult::kDone : MoveResult::kNotInGrid;
  // Both neighbours are read afresh, so that the medium left does not come back as one.
  ShowMove(nav, delegate,
           {.id = id, .visual = located->visual, .direction = direction, .skip = removed});
  return MoveResult::kDone;
}

}  // namespace brendolax::viewmodels
