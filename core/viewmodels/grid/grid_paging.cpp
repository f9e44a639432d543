// The loaded window of entries: in-view loads, the tiles they build, and thumbnail
// requests.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

// The member is emptied before the old cancel function runs. The raised sequence number also stops
// a load whose queries are already done and which only waits for the lock: it finds the number
// changed and drops its rows.
void GridViewModel::CancelInViewLoadLocked() {
  if (in_view_load_cancel_) std::exchange(in_view_load_cancel_, nullptr)();
  ++in_view_load_seq_;
}

std::optional<int64_t> GridViewModel::CurrentUserId(const base::Context& ctx) {
  return repo_.GetSettingInt(ctx, "accountId");
}

// The result borrows the delegate, the upload states and the repo by plain pointer, so it is built
// and used within one hold of the lock.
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

// Works in three steps: under the lock it copies what the queries need, then it queries without
// the lock, then it locks again and applies the rows if the copies still hold. A newer report can
// therefore come in while this one queries.
void GridViewModel::SetInViewWithContext(const base::Context& ctx, int64_t start, int64_t end) {
  // Runs again from the top when the sections were replaced while its queries ran.
  for (;;) {
    if (ctx.Done() || Closed()) return;
    const std::optional<int64_t> user_id = CurrentUserId(ctx);

    base::CancellableContext load;
    int64_t seq = 0, structure = 0, total = 0, mark = 0;
    db::GridContext grid;
    std::string grouping;
    std::vector<GridSectionAnchor> anchors;
    std::vector<MissingCacheRange> blocks;
    bool scrollbar_changed = false;
    {
      auto lock = vm_.Lock();
      // Must come before the sequence number is copied below, since it raises that number;
      // otherwise this load would take itself for superseded.
      CancelInViewLoadLocked();
      load = Bound(ctx);
      in_view_load_cancel_ = load.cancel;
      visible_range_ = {start, end};
      // Kept from before the sync, to tell afterwards whether the scrollbar alone calls for a
      // notification.
      const std::string label = scrollbar_preview_label_;
      const int64_t index = scrollbar_preview_index_;
      SyncScrollbarToVisibleStartLocked(start);
      scrollbar_changed = label != scrollbar_preview_label_ || index != scrollbar_preview_index_;
      const LoadWindow window = LoadWindowFor(start, end, total_count_);
      seq = in_view_load_seq_;
      structure = structure_seq_;
      // Taken in the same hold of the lock as the copies, so that tile changes arriving during the
      // queries can be replayed onto the tiles built from their rows.
      mark = tile_changes_.Mark();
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
        // A cancelled load gives up entirely, while any other failure costs only its own block and
        // the rest are still shown.
        if (rows.error().Is(base::ErrCanceled()) || load.ctx.Done()) return;
        continue;  // asked for again by the next report
      }
      results.push_back(std::move(*rows));
    }

    std::vector<int64_t> thumbs;
    std::shared_ptr<GridDelegate> delegate;
    {
      auto lock = vm_.Lock();
      // Has to be tested before the structure: starting over cancels the load in progress, so a
      // superseded load that looped would cancel the newer one that replaced it.
      if (seq != in_view_load_seq_ || load.ctx.Done() || ctx.Done()) return;
      // Rows carry indices worked out from the copied anchors, which are wrong once the sections
      // have changed.
      if (structure != structure_seq_ || tile_changes_.LostSince(mark)) continue;
      in_view_load_cancel_ = nullptr;  // over: nothing left to cancel
      bool changed = false;
      std::vector<InViewItem*> built;
      for (const auto& rows : results) changed |= CacheGridRowsLocked(rows, user_id, built);
      // Comes before the eviction because the built tiles are plain pointers into entries the
      // cache owns, and an evicted entry may take its tile with it.
      RefreshBuiltTilesLocked(mark, built);
      cache_.Evict(start, end, selected_items_);
      bool thumbs_changed = false;
      // The shared pointer is copied so that the delegate outlives the lock, for the requests made
      // below.
      delegate = delegate_;
      if (delegate) {
        // The end is inclusive here, hence total - 1. In an empty grid a report of 3..9 becomes
        // 3..-1, which asks for nothing.
        thumbs = ThumbRequestsForRangeLocked(std::max<int64_t>(start, 0), std::min(end, total - 1),
                                             *delegate, thumbs_changed);
      }
      if (changed || thumbs_changed || scrollbar_changed) vm_.NotifyChange(std::move(lock));
    }
    for (int64_t id : thumbs) delegate->RequestCache(id);
    RunAfterInitialGridLoad();
    return;
  }
}

// Puts the rows into the cache and returns whether any entry was new or replaced. The new tiles
// are added to the caller's list, so they can be brought up to date after all blocks are in.
bool GridViewModel::CacheGridRowsLocked(const std::vector<db::GridEntryRow>& rows,
                                        std::optional<int64_t> user_id,
                                        std::vector<InViewItem*>& built) {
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
      // The pointer stays good when the entry is moved into the cache, as the move passes on the
      // shared pointer and leaves the tile where it is.
      built.push_back(entry.media.get());
    } else {
      continue;
    }
    cache_.Put(row.index, std::move(entry));
    changed = true;
  }
  return changed;
}

// Goes over the cached tiles from start to end inclusive that are still loading. A tile whose URL
// is now known is finished on the spot; the ids of the others are returned for the caller to
// request once the lock is gone.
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
      // Recorded so that a load now querying can replay the URL onto its own tile of this medium.
      // The URL is passed on here before the next line moves it away.
      tile_changes_.Thumbnail(tile->id(), url);
      tile->set_thumbnailurl(std::move(url));
      tile->set_loading(false);
      thumb_requests_.erase(tile->id());
      changed = true;
      continue;
    }
    auto asked = thumb_requests_.find(tile->id());
    // With an interval of 30 seconds, a medium asked for at 0 is skipped at 29 and asked for again
    // at 31.
    if (asked != thumb_requests_.end() && now - asked->second < kThumbnailRerequestInterval) {
      continue;
    }
    thumb_requests_[tile->id()] = now;
    ids.push_back(tile->id());
  }
  return ids;
}

void GridViewModel::RefreshBuiltTilesLocked(int64_t mark, const std::vector<InViewItem*>& tiles) {
  // An unchanged mark means nothing was recorded during the queries, so the map by id need not be
  // built.
  if (tile_changes_.Mark() != mark) {
    std::unordered_map<int64_t, InViewItem*> by_id;
    for (InViewItem* tile : tiles) by_id.emplace(tile->id(), tile);
    tile_changes_.ReplaySince(mark, by_id);
  }
  // Follows the replay, so selection, blur and upload state come from the view model's present
  // state whatever the replay wrote.
  for (InViewItem* tile : tiles) {
    tile->set_selected(selected_items_.contains(tile->id()));
    tile->set_blur(blur_hidden_ && tile->hidden());
    if (auto overlay = upload_states_.find(tile->id()); overlay != upload_states_.end()) {
      ApplyUploadStateToInViewItem(*tile, overlay->second);
    }
  }
}

}  // namespace brendolax::viewmodels
