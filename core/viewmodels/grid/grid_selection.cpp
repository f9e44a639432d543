// The selection: toggling tiles and ranges, whole sections, clearing it, and the share
// and album requests raised for it.
#include <utility>

#include "core/viewmodels/grid/grid_filters.h"
#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

// Both ends are included, and headers in between are stepped over. A state is sent even when no
// tile was flipped; with first above last the loop ends at once.
void GridViewModel::ToggleSelection(int64_t first, int64_t last) {
  auto lock = vm_.Lock();
  const auto& entries = cache_.entries();
  // Only loaded positions can be flipped, so the walk is over the cache, not the range.
  for (auto it = entries.lower_bound(first); it != entries.end() && it->first <= last; ++it) {
    InViewItem* tile = it->second.media.get();
    if (!tile) continue;
    const int64_t id = tile->id();
    // erase returns 0 only for an id that was not selected, so this line is the whole flip.
    if (selected_items_.erase(id) == 0) selected_items_.insert(id);
    tile->set_selected(selected_items_.contains(id));
  }
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::ToggleSelectionByID(int64_t id) {
  auto lock = vm_.Lock();
  const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
  // An id without a loaded tile changes nothing and sends no state.
  if (!tile) return;
  if (selected_items_.erase(id) == 0) selected_items_.insert(id);
  tile->set_selected(selected_items_.contains(id));
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::SelectSection(int64_t index) {
  ReadState read;
  std::optional<SectionRange> range;
  std::optional<size_t> section;
  {
    // The read state, the range and the section are taken under one lock so that they describe the
    // same grid. The repository is then read without the lock, which is why the context is
    // compared again before anything is committed.
    auto lock = vm_.Lock();
    read = ReadStateLocked();
    range = ResolveSectionRange(section_anchors_, total_count_, index);
    section = SectionPositionForIndex(section_anchors_, total_count_, index);
  }
  if (!range || Closed()) return;
  const base::Context& ctx = vm_.lifetime();
  // Where the grid allows it, the ids are looked up by the section's sort keys; otherwise by its
  // visual positions, with the end exclusive.
  const bool by_sort_order = section && SupportsSectionBoundedGridQuery(
                                            read.grid.query, read.grid.collection_id, read.anchors);
  auto ids = by_sort_order ? reader_.MediaIDsInSection(ctx, read.grid, read.grouping, read.anchors,
                                                       read.total, *section)
                           : reader_.MediaIDsInVisualRange(ctx, read.grid, read.grouping,
                                                           range->start, range->end);
  if (!ids || ids->empty()) return;

  auto lock = vm_.Lock();
  // Media of a context left meanwhile must not join the selection of the one shown,
  // where an action would reach them unseen.
  if (!SameGridContext(grid_context_, read.grid)) return;
  bool added = false;
  for (int64_t id : *ids) added |= selected_items_.insert(id).second;
  // Selecting a section that is already wholly selected sends no state.
  if (!added) return;
  for (int64_t id : *ids) {
    // Ids without a loaded tile are selected all the same; there is just no tile to mark.
    if (const std::shared_ptr<InViewItem> tile = cache_.TileOf(id)) tile->set_selected(true);
  }
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::ClearSelection() {
  auto lock = vm_.Lock();
  ClearSelectionLocked();
  vm_.NotifyChange(std::move(lock));
}

// Sends no state itself: the caller holds the lock and notifies afterwards.
void GridViewModel::ClearSelectionLocked() {
  selected_items_.clear();
  for (const auto& [id, tile] : cache_.tiles()) tile->set_selected(false);
}

MediaIds GridViewModel::SelectedIDs() {
  auto lock = vm_.Lock();
  return SelectedIDsLocked();
}

MediaIds GridViewModel::SelectedIDsLocked() const {
  // The ids come in the iteration order of selected_items_, so callers must not count on visual
  // order.
  return MediaIds(selected_items_.begin(), selected_items_.end());
}

// Only the number of ids reaches the state, not the ids. An empty list leaves an earlier request
// standing.
void GridViewModel::RequestShare(const MediaIds& ids) {
  if (ids.empty()) return;
  auto lock = vm_.Lock();
  pending_share_ = static_cast<int64_t>(ids.size());
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::RequestAddToAlbum(const MediaIds& ids) {
  if (ids.empty()) return;
  auto lock = vm_.Lock();
  pending_add_to_album_ = static_cast<int64_t>(ids.size());
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::DismissPendingShare() {
  auto lock = vm_.Lock();
  // Zero can only mean that no request is pending, since RequestShare turns an empty list away.
  pending_share_ = 0;
  vm_.NotifyChange(std::move(lock));
}

}  // namespace brendolax::viewmodels
