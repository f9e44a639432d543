/*
 * Passes hub notices straight on to the view model interfaces, on the notifying thread and without
 * queueing.
 */
#include "core/app/view_model_adapters.h"

namespace brendolax::app {

void GridCollectionChangedObserver::OnMediaAdded(int64_t collection_id, int64_t) {
  grid_.ReloadCollectionGrid(collection_id);
}

void GridCollectionChangedObserver::OnMediaRemoved(int64_t collection_id, int64_t) {
  grid_.ReloadCollectionGrid(collection_id);
}

void GridMediaChangedObserver::MediaHideChanged(int64_t id, bool hidden) {
  grid_.MediaHideChanged(id, hidden);
  // The grid is told first, whether or not an album list was given.
  if (album_) album_->RefreshInBackgroundIfActive();
}

void CachedPictureObserver::MediaThumbUpdated(int64_t id, const std::string&) {
  if (album_) album_->RefreshCoverInBackgroundIfActive(id);
  if (widget_) widget_->MediaChanged(id);
}

}  // namespace brendolax::app
