// What the viewer does to the medium it shows: the actions through the grid's delegate,
// the edits of description, capture time and position, and the share request.
#include "core/db/repo/repo_types.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/viewer/grid_viewer.h"

namespace brendolax::viewmodels {

// Works in two steps: it copies the medium, the album and the delegate under the grid's lock, then
// calls the delegate with the lock released. The user may move on during that call, so the cases
// that write to the viewer afterwards lock again and check that it still shows the same medium.
void GridViewer::PerformActionWithContext(const base::Context& ctx, ViewerAction action) {
  // Sharing needs neither the delegate nor a live context and pushes a state in any case, so it is
  // handled before the checks below.
  if (action == VIEWER_ACTION_SHARE) return RequestShare();
  if (ctx.Done() || grid_.Closed()) return;
  int64_t id = 0;
  int64_t collection_id = 0;
  bool can_modify = false;
  ViewerItemInfo info;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    if (!state_.open) return;
    id = state_.current_id;
    collection_id = state_.collection_id;
    can_modify = state_.can_modify_col;
    info = state_.item_info;
    delegate = grid_.delegate_;
  }
  if (!delegate) return;
  const MediaIds ids{id};
  // Changes of the album are offered only where the user may make them.
  const bool album_change = collection_id != 0 && can_modify;
  // The direction of each toggle comes from the item as it was copied above. A medium with `liked`
  // set, for example, is sent to UnLikeItems.
  switch (action) {
    // The toggles show their effect when the core reports the change.
    case VIEWER_ACTION_TOGGLE_LIKE:
      (void)(info.liked ? delegate->UnLikeItems(ids) : delegate->LikeItems(ids));
      return;
    case VIEWER_ACTION_TOGGLE_TRASH:
      (void)(info.state == db::kUploadStateTrashed ? delegate->UnTrashItems(ids)
                                                   : delegate->TrashItems(ids));
      return;
    case VIEWER_ACTION_TOGGLE_HIDE:
      (void)(info.hidden ? delegate->UnHideItems(ids) : delegate->HideItems(ids));
      return;
    case VIEWER_ACTION_DELETE_FOREVER: {
      // A refused deletion leaves the viewer open on the medium.
      if (!delegate->DeleteItem(id) || ctx.Done()) return;
      auto lock = grid_.vm_.Lock();
      if (state_.open && state_.current_id == id) ResetToClosedLocked(std::move(lock));
      return;
    }
    case VIEWER_ACTION_BACKUP_ITEM: {
      // Unlike the toggles, a backup shows its effect at once: the state is set to pending here,
      // without waiting for a report from the core.
      delegate->BackupItem(id);
      auto lock = grid_.vm_.Lock();
      if (!state_.open || state_.current_id != id) return;
      state_.item_info.state = db::kUploadStatePending;
      grid_.NotifyGridAndViewer(std::move(lock));
      return;
    }
    case VIEWER_ACTION_REMOVE_FROM_COLLECTION:
      // The order matters: without the right to change the album the delegate is not called at
      // all, and the viewer moves on only after a successful removal.
      if (!album_change || !delegate->RemoveFromCollection(collection_id, id) || ctx.Done()) {
        return;
      }
      // Moving on reads the grid's range again, so it runs on one of the grid's threads. It gets a
      // background context because the removal is already done and the move must not stop when the
      // caller's context ends.
      grid_.RunInBackground(base::Context::Background(),
                            [this](const base::Context& run) { RemoveCurrentItem(run); });
      return;
    case VIEWER_ACTION_CHANGE_COLLECTION_COVER:
      if (album_change) (void)delegate->SetCollectionCover(collection_id, id);
      return;
    case VIEWER_ACTION_UNBLUR:
      // This lifts the blur for the whole grid, not just for the medium shown.
      grid_.UpdateBlurHidden(false);
      return;
    default:
      return;
  }
}

void GridViewer::UpdateDescriptionWithContext(const base::Context& ctx, const std::string& text) {
  ApplyEdit(
      ctx, [&](GridDelegate& d, int64_t id) { return d.UpdateDescription(id, text); }, false);
}

void GridViewer::UpdateTimestampWithContext(const base::Context& ctx, int64_t unix_seconds) {
  ApplyEdit(
      ctx, [&](GridDelegate& d, int64_t id) { return d.UpdateTimestamp(id, unix_seconds); }, true);
}

void GridViewer::UpdateGPSWithContext(const base::Context& ctx, const ViewerGPSUpdate& update) {
  ApplyEdit(
      ctx,
      [&](GridDelegate& d, int64_t id) {
        // When removal is asked for, the coordinates in the update are not read.
        return update.remove() ? d.RemoveGPS(id)
                               : d.UpdateGPS(id, update.latitude(), update.longitude());
      },
      true);
}

// The edit and the reading of the panel run without the grid's lock, on an id copied beforehand.
// If the context ends after the edit, the change stands in the core but the panel is not refreshed
// here.
void GridViewer::ApplyEdit(const base::Context& ctx,
                           const std::function<base::Result<>(GridDelegate&, int64_t)>& edit,
                           bool reread_labels) {
  if (ctx.Done() || grid_.Closed()) return;
  int64_t id = 0;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    if (!state_.open) return;
    id = state_.current_id;
    delegate = grid_.delegate_;
  }
  // The core checks the values; a refused edit changes nothing here.
  if (!delegate || !edit(*delegate, id)) return;
  std::optional<ViewerMetaData> meta = delegate->GetMetaData(id);
  if (ctx.Done()) return;
  auto lock = grid_.vm_.Lock();
  // The user has moved on meanwhile.
  if (!state_.open || state_.current_id != id) return;
  // An empty answer replaces the old panel too, so no outdated details stay on screen.
  state_.meta_data = std::move(meta);
  // A new time or place gives the medium new labels.
  if (reread_labels) state_.labels = ToViewerLabels(delegate->GetViewerLabels(id));
  grid_.NotifyGridAndViewer(std::move(lock));
}

void GridViewer::RequestShare() {
  auto lock = grid_.vm_.Lock();
  // This is a flag and not a counter: asking again before the share is dismissed leaves it at 1.
  if (state_.open && state_.current_id != 0) state_.pending_share = 1;
  grid_.NotifyGridAndViewer(std::move(lock));
}

void GridViewer::DismissShare() {
  auto lock = grid_.vm_.Lock();
  // Works on a closed viewer as well, where the value is already 0; a state is still pushed.
  state_.pending_share = 0;
  grid_.NotifyGridAndViewer(std::move(lock));
}

}  // namespace brendolax::viewmodels
