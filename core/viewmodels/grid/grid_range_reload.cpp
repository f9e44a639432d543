// The reload of the window after the library changed, which keeps the tiles that stay
// and the medium at the top of the screen.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/grid/saturating.h"

namespace brendolax::viewmodels {

void GridViewModel::ReloadRangePreservingItems(int64_t start, int64_t end) {
  ReloadRangePreservingItemsWithContext(base::Context::Background(), start, end);
}

void GridViewModel::ReloadRangePreservingItemsWithContext(const base::Context& caller,
                                                          int64_t start, int64_t end) {
  const base::CancellableContext bound = Bound(caller);
  const base::Context& ctx = bound.ctx;
  // Again, over the range then shown, while what it read no longer fits what is shown.
  while (!ctx.Done() && ReloadRangeOnce(ctx, start, end) == StructureCommit::kRedo) {
    // The lock covers just these two copies and is released at the end of the loop body, before
    // the next pass of ReloadRangeOnce takes it again.
    auto lock = vm_.Lock();
    start = visible_range_.start;
    end = visible_range_.end;
  }
}

// One pass copies the state under the lock, runs the queries with the lock released, then locks
// again to commit. A failed read or an ended context returns kDrop before anything is committed,
// so the grid on screen stays as it was.
GridViewModel::StructureCommit GridViewModel::ReloadRangeOnce(const base::Context& ctx,
                                                              int64_t start, int64_t end) {
  // A tile that stays keeps its object; it is refreshed from a copy outside the lock
  // and takes the copy's fields at the commit.
  struct KeptTile {
    std::shared_ptr<InViewItem> object;
    InViewItem fields;
  };
  std::unordered_map<int64_t, KeptTile> kept;
  std::optional<int64_t> anchor_medium;
  db::GridContext grid;
  int64_t ticket = 0, mark = 0;
  TileSettings settings;
  GridUploadStates upload_states;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    CancelInViewLoadLocked();
    grid = grid_context_;
    ticket = ++structure_ticket_;
    // The mark is taken under the same lock as the copies below, so a tile change made after the
    // copying also comes after the mark and can be replayed at the commit.
    mark = tile_changes_.Mark();
    for (const auto& [id, tile] : cache_.tiles()) kept.emplace(id, KeptTile{tile, *tile});
    // The medium at the top is remembered by id because its index may change. A header or an
    // unloaded entry at `start` gives no anchor, and the view is then not shifted.
    if (const CachedGridEntry* top = cache_.Find(start); top && top->media) {
      anchor_medium = top->media->id();
    }
    delegate = delegate_;
    settings = TileSettingsLocked(std::nullopt);
    upload_states = upload_states_;
  }
  settings.user_id = CurrentUserId(ctx);
  // The settings hold plain pointers; the local `delegate` and `upload_states` keep their targets
  // alive while tiles are built without the lock.
  settings.delegate = delegate.get();
  settings.upload_states = &upload_states;

  // The stored setting, which a grouping switch writes before it takes its ticket.
  const db::GridGrouping grouping = repo_.GetGridGrouping(ctx);
  auto structure = reader_.LoadStructure(ctx, grid, grouping);
  if (!structure || ctx.Done()) return StructureCommit::kDrop;
  const int64_t total = structure->total;

  GridEntryCache::Entries entries;
  std::vector<KeptTile> refreshed;
  std::vector<InViewItem*> built;
  int64_t anchor_index = -1;
  if (total > 0) {
    end = std::min(end, total - 1);
    // If the grid shrank to before the range, the range restarts at the top: 90 to 110 with a
    // total of 50 gives end 49, then start 0.
    if (end < start) start = 0;
    const int64_t lo = std::max<int64_t>(SaturatingSub(start, kLoadMarginBefore), 0);
    // `hi` is inclusive, hence the - 1 here and the + 1 in the count passed to EntriesPage.
    const int64_t hi = std::min(SaturatingAdd(end, kLoadMarginAfter - 1), total - 1);
    auto rows =
        reader_.EntriesPage(ctx, grid, grouping, structure->anchors, total, lo, hi - lo + 1);
    if (!rows || ctx.Done()) return StructureCommit::kDrop;
    for (const db::GridEntryRow& row : *rows) {
      CachedGridEntry entry;
      if (row.is_header) {
        entry.header_ts = row.timestamp;
      } else if (!row.medium) {
        continue;
      } else {
        const int64_t id = row.medium->id;
        // The new fields go into the copy while the entry points to the live object, which must
        // not be written without the lock. Erasing the id keeps a moved-from tile from being found
        // again.
        if (auto it = kept.find(id); it != kept.end()) {
          PopulateInViewItem(it->second.fields, row.index, false, settings, *row.medium);
          entry.media = it->second.object;
          refreshed.push_back(std::move(it->second));
          kept.erase(it);
        } else {
          entry.media = std::make_shared<InViewItem>();
          PopulateInViewItem(*entry.media, row.index, false, settings, *row.medium);
          built.push_back(entry.media.get());
        }
        if (anchor_medium == id) anchor_index = row.index;
      }
      entries.emplace(row.index, std::move(entry));
    }
  }
  // Pointers into `refreshed` are taken only now, because growing the vector in the loop could
  // have moved its elements.
  for (KeptTile& tile : refreshed) built.push_back(&tile.fields);
  const bool shifted = anchor_index >= 0 && anchor_index != start;
  // The range follows the anchor and keeps its length: 40 to 60 with the anchor now at 43 becomes
  // 43 to 63. `end` is moved first, since the distance needs the old `start`.
  if (shifted) {
    end = SaturatingAdd(end, anchor_index - start);
    start = anchor_index;
  }

  std::vector<int64_t> thumbs;
  {
    auto lock = vm_.Lock();
    if (ctx.Done()) return StructureCommit::kDrop;
    const StructureCommit commit = StructureCommitLocked(ticket, grid);
    if (commit != StructureCommit::kApply) return commit;
    if (tile_changes_.LostSince(mark)) return StructureCommit::kRedo;
    // The tiles were built from copies: what changed on the live ones since is kept.
    RefreshBuiltTilesLocked(mark, built);
    // This must follow the refresh above, which works on the copies through `built`. Assigning
    // into the object keeps its identity for whoever holds the tile.
    for (KeptTile& tile : refreshed) *tile.object = std::move(tile.fields);
    shown_structure_ticket_ = ticket;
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
    // The delegate is read again because it may have been replaced during the queries.
    delegate = delegate_;
    if (delegate) {
      bool thumbs_changed = false;
      thumbs = ThumbRequestsForRangeLocked(start, end, *delegate, thumbs_changed);
    }
    vm_.NotifyChange(std::move(lock));
  }
  // The requests go out after NotifyChange has taken the lock over. Without a delegate `thumbs` is
  // empty, so the null pointer is not used.
  for (int64_t id : thumbs) delegate->RequestCache(id);
  return StructureCommit::kApply;
}

}  // namespace brendolax::viewmodels
