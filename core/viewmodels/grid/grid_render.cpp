// The snapshot shells receive: every cached entry in visual order, with copies of the
// tiles, so that a snapshot handed out never changes while the tiles go on changing.
#include "core/db/repo/grid_source.h"
#include "core/viewmodels/grid/grid_time.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

namespace {

// The scrollbar helps only in a grid longer than a few screens.
constexpr int64_t kScrollbarMinEntries = 20;

}  // namespace

GridViewSnapshot GridViewModel::RenderLocked() const {
  GridViewSnapshot snapshot;
  snapshot.mutable_visiblerange()->set_start(visible_range_.start);
  snapshot.mutable_visiblerange()->set_end(visible_range_.end);
  snapshot.set_columncount(static_cast<int32_t>(column_count_));
  snapshot.mutable_entries()->Reserve(static_cast<int>(cache_.entries().size()));
  for (const auto& [index, entry] : cache_.entries()) {
    if (entry.media) {
      GridEntry* out = snapshot.add_entries();
      out->set_index(index);
      *out->mutable_media() = *entry.media;
    } else if (entry.header_ts) {
      GridEntry* out = snapshot.add_entries();
      out->set_index(index);
      out->mutable_header()->set_label(
          FormatHeaderLabelForGrouping(translations_, grouping_, *entry.header_ts));
    }
  }
  for (AvailableActions action : AvailableActionsLocked()) snapshot.add_availableactions(action);
  snapshot.set_totalcount(total_count_);
  snapshot.set_isselectionmode(!selected_items_.empty());
  snapshot.set_grouping(grouping_);
  snapshot.set_showscrollbar(total_count_ >= kScrollbarMinEntries && !section_anchors_.empty());
  snapshot.set_scrollbarpreviewlabel(scrollbar_preview_label_);
  snapshot.set_scrollbarpreviewindex(scrollbar_preview_index_);
  snapshot.set_pendingscrollindex(pending_scroll_index_);
  snapshot.set_pendingscrollseq(pending_scroll_seq_);
  snapshot.set_selectedcount(static_cast<int64_t>(selected_items_.size()));
  snapshot.mutable_context()->set_query(grid_context_.query);
  snapshot.mutable_context()->set_collectionid(grid_context_.collection_id);
  snapshot.set_isrefreshing(is_refreshing_);
  *snapshot.mutable_viewer() = viewer_.RenderLocked();
  snapshot.set_pendingscrollanchor(pending_scroll_anchor_);
  snapshot.set_pendingaddtoalbum(pending_add_to_album_);
  snapshot.set_pendingshare(pending_share_);
  snapshot.set_showsize(grid_context_.query == db::kGridQueryLargest);
  return snapshot;
}

}  // namespace brendolax::viewmodels
