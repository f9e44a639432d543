// The core's reports about single media: a thumbnail cached, a like or hidden flag
// changed, an upload state or upload progress. Tiles and viewer pages change in place;
// a change that can move the medium into or out of the context shown reloads the
// visible range instead.
#include <memory>

#include "core/db/repo/grid_source.h"
#include "core/db/repo/repo_types.h"
#include "core/viewmodels/alarm.h"
#include "core/viewmodels/grid/grid_filters.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

std::string_view GridViewModel::CurrentContextQueryLocked() const {
  return TrimQuery(grid_context_.query);
}

void GridViewModel::MediaChanged(int64_t id) {
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    delegate = delegate_;
  }
  if (!delegate || Closed()) return;
  const std::string url = delegate->GetMediaUrl(id);

  auto lock = vm_.Lock();
  // Arrived: a later request for it is not held back.
  thumb_requests_.erase(id);
  tile_changes_.Thumbnail(id, url);
  bool changed = false;
  if (const std::shared_ptr<InViewItem> tile = cache_.TileOf(id)) {
    const bool loading = url.empty();
    changed = tile->thumbnailurl() != url || tile->loading() != loading;
    tile->set_thumbnailurl(url);
    tile->set_loading(loading);
  }
  if (viewer_.IsOpenLocked()) {
    lock.unlock();
    const ViewerPageSource source = delegate->GetViewerPageSource(id);
    lock.lock();
    changed |= viewer_.MediaChangedLocked(id, source);
  }
  if (!changed) return;
  ScheduleMediaNotify(std::move(lock));
  NotifyViewerChanged();
}

void GridViewModel::ScheduleMediaNotify(std::unique_lock<std::mutex> lock) {
  // The state on its way renders this change too.
  if (media_notify_pending_) return;
  media_notify_pending_ = true;
  lock.unlock();
  auto alarm = std::make_shared<Alarm>(clock_, kMediaNotifyDelay);
  const bool started = vm_.tasks().Go([this, alarm](const base::Context& ctx) {
    const bool rang = alarm->Wait(ctx);
    auto lock = vm_.Lock();
    media_notify_pending_ = false;
    if (rang) vm_.NotifyChange(std::move(lock));
  });
  if (started) return;
  // Closed meanwhile: nothing is on its way.
  lock.lock();
  media_notify_pending_ = false;
}

void GridViewModel::MediaLikeChanged(int64_t id, bool liked) {
  auto lock = vm_.Lock();
  if (Closed()) return;
  tile_changes_.Liked(id, liked);
  const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
  if (tile) tile->set_liked(liked);
  viewer_.MediaLikeChangedLocked(id, liked);
  const bool membership = CurrentContextQueryLocked() == db::kGridQueryLiked;
  FinishMediaChange(std::move(lock), id, tile != nullptr, membership);
}

void GridViewModel::MediaHideChanged(int64_t id, bool hidden) {
  auto lock = vm_.Lock();
  if (Closed()) return;
  tile_changes_.Hidden(id, hidden);
  const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
  if (tile) {
    tile->set_hidden(hidden);
    tile->set_blur(blur_hidden_ && hidden);
  }
  viewer_.MediaHiddenChangedLocked(id, hidden, blur_hidden_);
  // Every context but the trash leaves hidden media out, or shows only them.
  const bool membership = CurrentContextQueryLocked() != db::kGridQueryTrashed;
  FinishMediaChange(std::move(lock), id, tile != nullptr, membership);
}

void GridViewModel::MediaStateUpdated(int64_t id, int64_t state) {
  const std::optional<GridUploadState> passing = TransientUploadStateForMediaState(state);
  auto lock = vm_.Lock();
  if (Closed()) return;
  if (passing) {
    GridUploadState overlay = *passing;
    if (overlay.icon == UPLOADING) {
      // A percentage already reported stays until the next one.
      auto previous = upload_states_.find(id);
      const int32_t progress =
          previous == upload_states_.end() ? 0 : previous->second.upload_progress;
      if (progress >= 0) overlay.upload_progress = progress;
    }
    upload_states_[id] = overlay;
  } else {
    upload_states_.erase(id);
  }
  tile_changes_.State(id, state);
  const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
  if (tile) {
    tile->set_trashed(state == db::kUploadStateTrashed);
    tile->set_icon(StatusToInViewItemIcon(state));
    tile->set_uploadprogress(-1);
    if (passing) ApplyUploadStateToInViewItem(*tile, upload_states_[id]);
  }
  viewer_.MediaStateChangedLocked(id, state);
  FinishMediaChange(std::move(lock), id, tile != nullptr, false);
  // A lasting state (uploaded, queued, ignored, trashed, deleted) can move the medium.
  // Uploads report one medium after another: their reloads are merged as those of added
  // media are, on a thread of the grid's.
  if (!passing) ScheduleRangeReload(false);
}

void GridViewModel::FinishMediaChange(std::unique_lock<std::mutex> lock, int64_t id,
                                      bool tile_changed, bool membership_affected) {
  const bool refreshed = viewer_.RefreshItemIfNeededLocked(id);
  const bool remove = viewer_.ShouldRemoveCurrentItemLocked(id);
  if (!membership_affected && !remove) {
    if (tile_changed || refreshed) NotifyGridAndViewer(std::move(lock));
    return;
  }
  lock.unlock();
  if (refreshed && !remove) NotifyViewerChanged();
  if (remove) {
    RunInBackground(base::Context::Background(),
                    [this](const base::Context& ctx) { viewer_.RemoveCurrentItem(ctx); });
  }
  if (membership_affected) RefreshVisibleRange();
}

void GridViewModel::MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes,
                                               int64_t total_bytes) {
  const std::optional<int32_t> percent = UploadProgressPercent(uploaded_bytes, total_bytes);
  if (!percent) return;
  auto lock = vm_.Lock();
  if (Closed()) return;
  upload_states_[id] = {.icon = UPLOADING, .upload_progress = *percent};
  const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
  if (!tile || (tile->icon() == UPLOADING && tile->uploadprogress() == *percent)) return;
  tile->set_icon(UPLOADING);
  tile->set_uploadprogress(*percent);
  vm_.NotifyChange(std::move(lock));
}

}  // namespace brendolax::viewmodels
