// The loaded window of entries: in-view loads, the range reload after library changes,
// and thumbnail requests.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/grid/saturating.h"

namespace brendolax::viewmodels {

void GridViewModel::CancelInViewLoadLocked() {
  if (in_view_load_cancel_) std::exchange(in_view_load_cancel_, nullptr)();
  ++in_view_load_seq_;
}

std::optional<int64_t> GridViewModel::CurrentUserId(const base::Context& ctx) {
  return repo_.GetSettingInt(ctx, "accountId");
}

TileSettings GridViewModel::TileSettingsLocked(std::optional<int64_t> user_id) const {
  return {.user_id = user_id,
          .blur_hidden = blur_hidden_,
          .delegate = delegate_.get(),
          .upload_states = &upload_states_,
          .repo = &repo_};
}

void GridViewModel::SetInView(int64_t start, int64_t end) {
  SetInViewWithContext(base::Context::Background(), start, end);
}

void GridViewModel::SetInViewWithContext(const base::Context& ctx, int64_t start, int64_t end) {
  // Runs again from the top when the sections were replaced while its queries ran.
  for (;;) {
    if (ctx.Done() || Closed()) return;
    const std::optional<int64_t> user_id = CurrentUserId(ctx);

    base::CancellableContext load;
    int64_t seq = 0, structure = 0, total = 0;
    db::GridContext grid;
    std::string grouping;
    std::vector<GridSectionAnchor> anchors;
    std::vector<MissingCacheRange> blocks;
    bool scrollbar_changed = false;
    {
      auto lock = vm_.Lock();
      CancelInViewLoadLocked();
      load = Bound(ctx);
      in_view_load_cancel_ = load.cancel;
      visible_range_ = {start, end};
      const std::string label = scrollbar_preview_label_;
      const int64_t index = scrollbar_preview_index_;
      SyncScrollbarToVisibleStartLocked(start);
      scrollbar_changed = label != scrollbar_preview_label_ || index != scrollbar_preview_index_;
      const LoadWindow window = LoadWindowFor(start, end, total_count_);
      seq = in_view_load_seq_;
      structure = structure_seq_;
      grid = grid_context_;
      grouping = ToRepoGridGrouping(grouping_);
      total = total_count_;
      anchors = section_anchors_;
      blocks = cache_.MissingRanges(total, window.lo, window.hi);
    }

    std::vector<std::vector<db::GridEntryRow>> results;
    for (const MissingCacheRange& block : blocks) {
      auto rows = reader_.EntriesPage(load.ctx, grid, grouping, anchors, total, block.start,
                                      block.end_exclusive - block.start);
      if (!rows) {
        if (rows.error().Is(base::ErrCanceled()) || load.ctx.Done()) return;
        continue;  // asked for again by the next report
      }
      results.push_back(std::move(*rows));
    }

    std::vector<int64_t> thumbs;
    std::shared_ptr<GridDelegate> delegate;
    {
      auto lock = vm_.Lock();
      if (seq != in_view_load_seq_ || load.ctx.Done() || ctx.Done()) return;
      if (structure != structure_seq_) continue;
      in_view_load_cancel_ = nullptr;  // over: nothing left to cancel
      bool changed = false;
      for (const auto& rows : results) changed |= CacheGridRowsLocked(rows, user_id);
      cache_.Evict(start, end, selected_items_);
      bool thumbs_changed = false;
      delegate = delegate_;
      if (delegate) {
        thumbs = ThumbRequestsForRangeLocked(std::max<int64_t>(start, 0),
                                             std::min(end, total - 1), *delegate, thumbs_changed);
      }
      if (changed || thumbs_changed || scrollbar_changed) vm_.NotifyChange(std::move(lock));
    }
    for (int64_t id : thumbs) delegate->RequestCache(id);
    RunAfterInitialGridLoad();
    return;
  }
}

bool GridViewModel::CacheGridRowsLocked(const std::vector<db::GridEntryRow>& rows,
                                        std::optional<int64_t> user_id) {
  const TileSettings settings = TileSettingsLocked(user_id);
  bool changed = false;
  for (const db::GridEntryRow& row : rows) {
    if (const CachedGridEntry* old = cache_.Find(row.index)) {
      // A tile that stays at its position keeps its object; changes of its medium reach
      // it through the change notifications or a reload.
      if (row.is_header && old->header_ts && *old->header_ts == row.timestamp) continue;
      if (!row.is_header && row.medium && old->media && old->media->id() == row.medium->id) {
        continue;
      }
    }
    CachedGridEntry entry;
    if (row.is_header) {
      entry.header_ts = row.timestamp;
    } else if (row.medium) {
      entry.media = std::make_shared<InViewItem>();
      PopulateInViewItem(*entry.media, row.index, selected_items_.contains(row.medium->id),
                         settings, *row.medium);
    } else {
      continue;
    }
    cache_.Put(row.index, std::move(entry));
    changed = true;
  }
  return changed;
}

std::vector<int64_t> GridViewModel::ThumbRequestsForRangeLocked(int64_t start, int64_t end,
                                                                GridDelegate& delegate,
                                                                bool& changed) {
  changed = false;
  std::vector<int64_t> ids;
  if (start > end) return ids;
  const base::SteadyTime now = clock_.SteadyNow();
  const auto& entries = cache_.entries();
  for (auto it = entries.lower_bound(start); it != entries.end() && it->first <= end; ++it) {
    InViewItem* tile = it->second.media.get();
    if (!tile || !tile->loading()) continue;
    std::string url = delegate.GetMediaUrl(tile->id());
    if (!url.empty()) {
      tile->set_thumbnailurl(std::move(url));
      tile->set_loading(false);
      thumb_requests_.erase(tile->id());
      changed = true;
      continue;
    }
    auto asked = thumb_requests_.find(tile->id());
    if (asked != thumb_requests_.end() && now - asked->second < kThumbnailRerequestInterval) {
      continue;
    }
    thumb_requests_[tile->id()] = now;
    ids.push_back(tile->id());
  }
  return ids;
}

void GridViewModel::ReloadRangePreservingItems(int64_t start, int64_t end) {
  ReloadRangePreservingItemsWithContext(base::Context::Background(), start, end);
}

void GridViewModel::ReloadRangePreservingItemsWithContext(const base::Context& caller,
                                                          int64_t start, int64_t end) {
  const base::CancellableContext bound = Bound(caller);
  const base::Context& ctx = bound.ctx;
  if (ctx.Done()) return;
  // The stored setting, which a grouping switch writes before it loads.
  const db::GridGrouping grouping = repo_.GetGridGrouping(ctx);
  // A tile that stays keeps its object; it is refreshed from a copy outside the lock
  // and takes the copy's fields at the commit.
  struct KeptTile {
    std::shared_ptr<InViewItem> object;
    InViewItem fields;
  };
  std::unordered_map<int64_t, KeptTile> kept;
  std::unordered_set<int64_t> selected;
  std::optional<int64_t> anchor_medium;
  db::GridContext grid;
  int64_t load_seq = 0;
  TileSettings settings;
  GridUploadStates upload_states;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    CancelInViewLoadLocked();
    grid = grid_context_;
    load_seq = context_load_seq_;
    selected = selected_items_;
    for (const auto& [id, tile] : cache_.tiles()) kept.emplace(id, KeptTile{tile, *tile});
    if (const CachedGridEntry* top = cache_.Find(start); top && top->media) {
      anchor_medium = top->media->id();
    }
    delegate = delegate_;
    settings = TileSettingsLocked(std::nullopt);
    upload_states = upload_states_;
  }
  settings.user_id = CurrentUserId(ctx);
  settings.delegate = delegate.get();
  settings.upload_states = &upload_states;

  auto structure = reader_.LoadStructure(ctx, grid, grouping);
  if (!structure || ctx.Done()) return;
  const int64_t total = structure->total;

  GridEntryCache::Entries entries;
  std::vector<KeptTile> refreshed;
  int64_t anchor_index = -1;
  if (total > 0) {
    end = std::min(end, total - 1);
    if (end < start) start = 0;
    const int64_t lo = std::max<int64_t>(SaturatingSub(start, kLoadMarginBefore), 0);
    const int64_t hi = std::min(SaturatingAdd(end, kLoadMarginAfter - 1), total - 1);
    auto rows = reader_.EntriesPage(ctx, grid, grouping, structure->anchors, total, lo,
                                    hi - lo + 1);
    if (!rows || ctx.Done()) return;
    for (const db::GridEntryRow& row : *rows) {
      CachedGridEntry entry;
      if (row.is_header) {
        entry.header_ts = row.timestamp;
      } else if (!row.medium) {
        continue;
      } else {
        const int64_t id = row.medium->id;
        if (auto it = kept.find(id); it != kept.end()) {
          PopulateInViewItem(it->second.fields, row.index, selected.contains(id), settings,
                             *row.medium);
          entry.media = it->second.object;
          refreshed.push_back(std::move(it->second));
          kept.erase(it);
        } else {
          entry.media = std::make_shared<InViewItem>();
          PopulateInViewItem(*entry.media, row.index, selected.contains(id), settings,
                             *row.medium);
        }
        if (anchor_medium == id) anchor_index = row.index;
      }
      entries.emplace(row.index, std::move(entry));
    }
  }
  const bool shifted = anchor_index >= 0 && anchor_index != start;
  if (shifted) {
    end = SaturatingAdd(end, anchor_index - start);
    start = anchor_index;
  }

  std::vector<int64_t> thumbs;
  {
    auto lock = vm_.Lock();
    // A context load that began since would have its entries shown under the wrong
    // context; it reloads everything itself.
    if (ctx.Done() || load_seq != context_load_seq_) return;
    for (KeptTile& tile : refreshed) *tile.object = std::move(tile.fields);
    grouping_ = ToProtoGridGrouping(grouping);
    total_count_ = total;
    section_anchors_ = std::move(structure->anchors);
    ++structure_seq_;
    visible_range_ = {start, end};
    cache_.Replace(std::move(entries));
    ResetScrollbarStateLocked();
    if (shifted) {
      pending_scroll_index_ = start;
      pending_scroll_anchor_ = PENDING_SCROLL_ANCHOR_TOP;
      ++pending_scroll_seq_;
    }
    SyncScrollbarToVisibleStartLocked(start);
    delegate = delegate_;
    if (delegate) {
      bool thumbs_changed = false;
      thumbs = ThumbRequestsForRangeLocked(start, end, *delegate, thumbs_changed);
    }
    vm_.NotifyChange(std::move(lock));
  }
  for (int64_t id : thumbs) delegate->RequestCache(id);
}

}  // namespace brendolax::viewmodels
