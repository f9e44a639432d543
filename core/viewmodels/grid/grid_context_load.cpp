// Choosing and loading the context shown, switching the grouping, what reads of the
// sections may commit, and the blur of hidden media.
#include <algorithm>
#include <utility>

#include "core/viewmodels/grid/grid_filters.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/grid/saturating.h"

namespace brendolax::viewmodels {

namespace {

// Entering or leaving the timeline blurs hidden media again, unless the hidden media
// themselves are shown; from one album to the next an unblur is kept.
bool ShouldBlurHiddenOnNavigation(int64_t current_collection, const std::string& query,
                                  int64_t collection_id, bool current_blur) {
  if (current_collection == 0 || collection_id == 0) {
    return TrimQuery(query) != db::kGridQueryHidden;
  }
  return current_blur;
}

}  // namespace

GridViewModel::StructureCommit GridViewModel::StructureCommitLocked(
    int64_t ticket, const db::GridContext& read) const {
  // A read that began later has committed: what is shown is at least as new.
  if (shown_structure_ticket_ > ticket) return StructureCommit::kDrop;
  // A context load that began earlier has committed another context meanwhile.
  if (!SameGridContext(grid_context_, read)) return StructureCommit::kRedo;
  return StructureCommit::kApply;
}

GridViewModel::SectionsRead GridViewModel::ReadShownSections(const base::Context& ctx) {
  SectionsRead read;
  {
    auto lock = vm_.Lock();
    read.grid = grid_context_;
    read.ticket = ++structure_ticket_;
  }
  // Read after the ticket: a grouping switch writes the setting before it takes its own.
  read.grouping = repo_.GetGridGrouping(ctx);
  read.structure = reader_.LoadStructure(ctx, read.grid, read.grouping);
  return read;
}

void GridViewModel::SetFilter(const base::Context& ctx, std::string_view name) {
  SetContext(ctx, LegacyFilterToQuery(name), 0);
}

bool GridViewModel::IsLatestContextLoad(const base::Context& ctx, int64_t seq) {
  if (ctx.Done()) return false;
  auto lock = vm_.Lock();
  return seq == context_load_seq_;
}

void GridViewModel::SetContext(const base::Context& caller, std::string query,
                               int64_t collection_id) {
  const base::CancellableContext bound = Bound(caller);
  const base::Context& ctx = bound.ctx;
  if (ctx.Done()) return;
  int64_t seq = 0;
  int64_t visible_count = 0;
  bool blur = true;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    seq = ++context_load_seq_;
    const bool has_data = total_count_ > 0 || !section_anchors_.empty() || !cache_.empty();
    visible_count = SaturatingAdd(SaturatingSub(visible_range_.end, visible_range_.start), 1);
    if (visible_count <= 0) visible_count = column_count_ * 6;
    if (visible_count <= 0) visible_count = 1;
    blur = ShouldBlurHiddenOnNavigation(grid_context_.collection_id, query, collection_id,
                                        blur_hidden_);
    delegate = delegate_;
    // Already shown; the sequence has moved on all the same, so older loads give way.
    if (context_loaded_ && has_data && query == grid_context_.query &&
        collection_id == grid_context_.collection_id) {
      return;
    }
  }
  const CollectionPermissions permissions =
      LoadCollectionPermissions(collection_id, delegate.get());
  int64_t ticket = 0, mark = 0;
  {
    auto lock = vm_.Lock();
    if (ctx.Done() || seq != context_load_seq_) return;
    ticket = ++structure_ticket_;
    mark = tile_changes_.Mark();
  }
  const db::GridContext grid{query, collection_id};
  const db::GridGrouping grouping = repo_.GetGridGrouping(ctx);
  auto structure = reader_.LoadStructure(ctx, grid, grouping);
  if (!structure || !IsLatestContextLoad(ctx, seq)) return;

  const int64_t total = structure->total;
  bool missed = false;
  {
    auto lock = vm_.Lock();
    if (ctx.Done() || seq != context_load_seq_) return;
    // The sections read may lack what changed while they were read: a later read of the
    // context left has committed, or a report can have moved media into or out of this
    // context. They are shown all the same and read again at once after the window.
    missed = shown_structure_ticket_ > ticket || tile_changes_.MembershipSince(mark);
    shown_structure_ticket_ = std::max(shown_structure_ticket_, ticket);
    CancelInViewLoadLocked();
    grid_context_ = grid;
    blur_hidden_ = blur;
    collection_can_modify_ = permissions.can_modify;
    collection_received_ = permissions.is_received_share;
    if (collection_id == 0) root_grid_context_ = grid;
    grouping_ = ToProtoGridGrouping(grouping);
    total_count_ = total;
    section_anchors_ = std::move(structure->anchors);
    ++structure_seq_;
    context_loaded_ = true;
    cache_.Clear();
    visible_range_ = {};
    selected_items_.clear();
    ResetScrollbarStateLocked();
    SyncScrollbarToVisibleStartLocked(0);
    pending_scroll_index_ = 0;  // the shell scrolls to the top
    ++pending_scroll_seq_;
    vm_.NotifyChange(std::move(lock));
  }
  if (total == 0) {
    RunAfterInitialGridLoad();
  } else {
    SetInViewWithContext(ctx, 0, std::min(visible_count, total) - 1);
  }
  if (missed) RefreshVisibleRangeWithContext(ctx);
}

void GridViewModel::SetGrouping(const base::Context& caller, ::GridGrouping grouping) {
  const base::CancellableContext bound = Bound(caller);
  const base::Context& ctx = bound.ctx;
  if (ctx.Done()) return;
  const std::string_view text = ToRepoGridGrouping(grouping);
  if (!repo_.SetSetting(ctx, "gridGrouping", text)) return;
  int64_t total = 0;
  VisibleRange kept;
  for (;;) {
    // The setting read back: of two switches at once, the sections shown follow the one
    // written last.
    SectionsRead read = ReadShownSections(ctx);
    if (!read.structure || ctx.Done()) return;

    auto lock = vm_.Lock();
    if (ctx.Done()) return;
    const StructureCommit commit = StructureCommitLocked(read.ticket, read.grid);
    if (commit == StructureCommit::kDrop) return;
    if (commit == StructureCommit::kRedo) continue;
    CancelInViewLoadLocked();
    shown_structure_ticket_ = read.ticket;
    grouping_ = read.grouping == text ? grouping : ToProtoGridGrouping(read.grouping);
    total = read.structure->total;
    total_count_ = total;
    section_anchors_ = std::move(read.structure->anchors);
    ++structure_seq_;
    cache_.Clear();
    ResetScrollbarStateLocked();
    kept = visible_range_;
    vm_.NotifyChange(std::move(lock));
    break;
  }
  if (total == 0) return;
  if (kept.end >= total) kept.end = total - 1;
  if (kept.end < kept.start) kept.start = 0;
  {
    auto lock = vm_.Lock();
    SyncScrollbarToVisibleStartLocked(kept.start);
  }
  SetInView(kept.start, kept.end);
}

void GridViewModel::UpdateBlurHidden(bool blur) {
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    if (blur == blur_hidden_ || Closed()) return;
    delegate = delegate_;
    blur_hidden_ = blur;
    for (auto& [index, entry] : cache_.entries()) {
      if (entry.media) entry.media->set_blur(blur && entry.media->hidden());
    }
    viewer_.UpdateBlurPageItemsLocked(blur);
    NotifyGridAndViewer(std::move(lock));
  }
  if (auto* listener = dynamic_cast<BlurHiddenChangedDelegate*>(delegate.get())) {
    listener->BlurHiddenChanged();
  }
}

}  // namespace brendolax::viewmodels
