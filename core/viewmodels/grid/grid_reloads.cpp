// The reloads the core asks for when the library changes (one of them delayed, so that a
// burst of additions costs one), the shell's refresh, and cancelling pending loads.
#include <memory>
#include <utility>

#include "core/viewmodels/alarm.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

void GridViewModel::RefreshVisibleRange() { RefreshVisibleRangeWithContext(vm_.lifetime()); }

void GridViewModel::RefreshVisibleRangeWithContext(const base::Context& ctx) {
  VisibleRange range;
  {
    auto lock = vm_.Lock();
    range = visible_range_;
  }
  ReloadRangePreservingItemsWithContext(ctx, range.start, range.end);
}

void GridViewModel::ScheduleReloadGrid() { ScheduleRangeReload(true); }

void GridViewModel::ScheduleRangeReload(bool ends_refresh) {
  int64_t seq = 0;
  {
    auto lock = vm_.Lock();
    if (Closed()) return;
    scheduled_reload_ends_refresh_ |= ends_refresh;
    if (grid_reload_scheduled_) return;  // joins the reload on its way
    grid_reload_scheduled_ = true;
    seq = ++grid_reload_seq_;
  }
  // Armed here, so the delay counts from the first request of a burst.
  auto alarm = std::make_shared<Alarm>(clock_, kScheduledReloadDelay);
  const bool started = vm_.tasks().Go([this, seq, alarm](const base::Context& ctx) {
    if (!alarm->Wait(ctx)) return;
    VisibleRange range;
    {
      auto lock = vm_.Lock();
      // An immediate reload has taken over.
      if (seq != grid_reload_seq_) return;
      grid_reload_scheduled_ = false;
      if (std::exchange(scheduled_reload_ends_refresh_, false)) is_refreshing_ = false;
      range = visible_range_;
    }
    ReloadRangePreservingItemsWithContext(ctx, range.start, range.end);
  });
  if (started) return;
  // Closed meanwhile: no reload is on its way.
  auto lock = vm_.Lock();
  if (seq == grid_reload_seq_) grid_reload_scheduled_ = false;
}

void GridViewModel::ReloadGrid() {
  {
    auto lock = vm_.Lock();
    ++grid_reload_seq_;
    grid_reload_scheduled_ = false;
    scheduled_reload_ends_refresh_ = false;
    is_refreshing_ = false;
  }
  RefreshVisibleRange();
}

void GridViewModel::ReloadCollectionGrid(int64_t collection_id) {
  {
    auto lock = vm_.Lock();
    if (collection_id != grid_context_.collection_id) return;
  }
  ReloadGrid();
}

void GridViewModel::SetRefreshing(bool refreshing) {
  auto lock = vm_.Lock();
  if (refreshing == is_refreshing_) return;
  is_refreshing_ = refreshing;
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::Refresh() {
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    if (!delegate_ || Closed()) return;
    delegate = delegate_;
    if (!is_refreshing_) {
      is_refreshing_ = true;
      vm_.NotifyChange(std::move(lock));
    }
  }
  // Also while a refresh runs: the shell asked again.
  delegate->StartRemoteSync();
}

void GridViewModel::CancelPendingWork() {
  auto lock = vm_.Lock();
  CancelInViewLoadLocked();
}

}  // namespace brendolax::viewmodels
