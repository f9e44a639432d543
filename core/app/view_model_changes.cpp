/*
 * Connects the abstract change interfaces to the real view models, passing each call on with its
 * arguments unchanged. The view model headers are included here, while the interface header only
 * forward declares the classes, so code that uses the interfaces does not need the full types.
 */
#include "core/app/view_model_changes.h"

#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/widget_view_model.h"

namespace brendolax::app {

void GridViewModelChanges::MediaChanged(int64_t id) { grid_.MediaChanged(id); }
void GridViewModelChanges::MediaHideChanged(int64_t id, bool hidden) {
  grid_.MediaHideChanged(id, hidden);
}
void GridViewModelChanges::MediaLikeChanged(int64_t id, bool liked) {
  grid_.MediaLikeChanged(id, liked);
}
void GridViewModelChanges::MediaStateUpdated(int64_t id, int64_t state) {
  grid_.MediaStateUpdated(id, state);
}
void GridViewModelChanges::MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes,
                                                      int64_t total_bytes) {
  grid_.MediaUploadProgressUpdated(id, uploaded_bytes, total_bytes);
}
void GridViewModelChanges::ReloadGrid() { grid_.ReloadGrid(); }
// Kept apart from ReloadGrid because the adapters choose between them: a removed medium reloads at
// once, while added media take this path so that a burst shares one reload.
void GridViewModelChanges::ScheduleReloadGrid() { grid_.ScheduleReloadGrid(); }
void GridViewModelChanges::ReloadCollectionGrid(int64_t collection_id) {
  grid_.ReloadCollectionGrid(collection_id);
}

void AlbumViewModelChanges::RefreshInBackgroundIfActive() { album_.RefreshInBackgroundIfActive(); }
void AlbumViewModelChanges::RefreshCoverInBackgroundIfActive(int64_t media_id) {
  album_.RefreshCoverInBackgroundIfActive(media_id);
}

void WidgetViewModelChanges::MediaChanged(int64_t id) { widget_.MediaChanged(id); }

}  // namespace brendolax::app
