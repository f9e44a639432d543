// The fast scrollbar: the section label beside the thumb while it moves, the scroll
// request when it is released, and the preview following the first visible position.
#include <algorithm>
#include <utility>

#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

void GridViewModel::SetScrollbarPreview(double fraction) {
  auto lock = vm_.Lock();
  ScrollbarTarget target = ResolveScrollbarTarget(section_anchors_, total_count_, fraction);
  scrollbar_preview_index_ = target.index;
  scrollbar_preview_label_ = std::move(target.label);
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::CommitScrollbarFraction(double fraction) {
  auto lock = vm_.Lock();
  ScrollbarTarget target = ResolveScrollbarTarget(section_anchors_, total_count_, fraction);
  scrollbar_preview_index_ = target.index;
  scrollbar_preview_label_ = std::move(target.label);
  // The shell scrolls there and then reports what it shows.
  pending_scroll_index_ = target.index;
  pending_scroll_anchor_ = PENDING_SCROLL_ANCHOR_TOP;
  ++pending_scroll_seq_;
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::SyncScrollbarToVisibleStartLocked(int64_t index) {
  const auto section = SectionPositionForIndex(section_anchors_, total_count_, index);
  if (!section) {
    scrollbar_preview_index_ = 0;
    scrollbar_preview_label_.clear();
    return;
  }
  scrollbar_preview_index_ = std::clamp<int64_t>(index, 0, total_count_ - 1);
  scrollbar_preview_label_ = section_anchors_[*section].label;
}

void GridViewModel::ResetScrollbarStateLocked() {
  scrollbar_preview_label_.clear();
  scrollbar_preview_index_ = 0;
  pending_scroll_index_ = 0;
  pending_scroll_anchor_ = PENDING_SCROLL_ANCHOR_TOP;
}

}  // namespace brendolax::viewmodels
