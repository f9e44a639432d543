// Bulk actions on the selection through the delegate, what the grid shows after them,
// and the answers to the album picker.
#include <functional>
#include <utility>

#include "core/db/repo/grid_source.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

// Copies what the action needs under the lock and releases it before calling the delegate, so the
// core's work never runs with the view model locked. Afterwards the lock is taken again and the
// grid either reloads or patches its cached tiles; the selection is cleared on both paths.
void GridViewModel::PerformAction(AvailableActions action) {
  MediaIds ids;
  std::shared_ptr<GridDelegate> delegate;
  VisibleRange range;
  int64_t collection_id = 0;
  bool can_modify = true;
  {
    auto lock = vm_.Lock();
    if (Closed()) return;
    ids = SelectedIDsLocked();
    delegate = delegate_;
    range = visible_range_;
    collection_id = grid_context_.collection_id;
    // Outside an album there is no permission to ask for, so it counts as given; album_change
    // still turns out false because the id is 0.
    can_modify = collection_id == 0 || collection_can_modify_;
  }
  if (!delegate) return;
  GridDelegate& core = *delegate;
  const bool album_change = collection_id != 0 && can_modify;
  // The steps capture locals by reference, which holds because step runs before this function
  // returns.
  std::function<base::Result<>()> step;
  switch (action) {
    case TRASH:
      step = [&] { return core.TrashItems(ids); };
      break;
    case UN_TRASH:
      step = [&] { return core.UnTrashItems(ids); };
      break;
    case LIKE:
      step = [&] { return core.LikeItems(ids); };
      break;
    case UN_LIKE:
      step = [&] { return core.UnLikeItems(ids); };
      break;
    case HIDE:
      step = [&] { return core.HideItems(ids); };
      break;
    case UN_HIDE:
      step = [&] { return core.UnHideItems(ids); };
      break;
    case ADD_TO_ALBUM:
      // Adding to an album and sharing wait for an answer from the shell, so they return here,
      // before the selection is cleared.
      return RequestAddToAlbum(ids);
    case SHARE:
      return RequestShare(ids);
    case UPLOAD:
      step = [&] { return core.AddToBackup(ids); };
      break;
    case REMOVE_FROM_ALBUM:
      step = [&]() -> base::Result<> {
        // No core call, yet a success: the selection is cleared as usual and no failure is
        // reported.
        if (!album_change) return base::Ok();
        return core.RemoveFromCollectionBulk(collection_id, ids);
      };
      break;
    case SET_AS_COVER:
      step = [&]() -> base::Result<> {
        if (!album_change || ids.size() != 1) return base::Ok();
        return core.SetCollectionCover(collection_id, ids.front());
      };
      break;
    case DELETE_FOREVER:
      step = [&]() -> base::Result<> {
        // Stops at the first failure. Media deleted before it stay deleted, so the tiles cannot be
        // trusted then and the failure path reloads them.
        for (int64_t id : ids) BX_TRY(core.DeleteItem(id));
        return base::Ok();
      };
      break;
    default:
      return;
  }
  if (ids.empty()) return;
  const base::Result<> done = step();
  if (!done) ReportActionFailure(core, action, done.error());

  auto lock = vm_.Lock();
  // After a failure the store may hold anything between nothing and all of the change:
  // the tiles show what it holds rather than what was asked for.
  if (!done || ActionChangesCurrentFilterMembershipLocked(action)) {
    ClearSelectionLocked();
    lock.unlock();
    ReloadRangePreservingItems(range.start, range.end);
    return;
  }
  ApplyActionToCachedItemsLocked(ids, action);
  ClearSelectionLocked();
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::ReportActionFailure(GridDelegate& delegate, AvailableActions action,
                                        const base::Error& err) {
  logger_.Error("error performing action", "action", static_cast<int64_t>(action), "err", err);
  // Hearing of failures is optional for a delegate; one without this interface leaves just the log
  // line.
  if (auto* listener = dynamic_cast<GridActionFailedDelegate*>(&delegate)) {
    listener->GridActionFailed(action, err);
  }
}

// Tells whether the action can move media into or out of the view shown, which calls for a reload.
// Hiding, for example, reloads the timeline but not the trash, and a like reloads just the liked
// view.
bool GridViewModel::ActionChangesCurrentFilterMembershipLocked(AvailableActions action) const {
  const std::string_view query = CurrentContextQueryLocked();
  switch (action) {
    case TRASH:
    case UN_TRASH:
    case DELETE_FOREVER:
      return true;
    case HIDE:
    case UN_HIDE:
      return query != db::kGridQueryTrashed;
    case LIKE:
    case UN_LIKE:
      return query == db::kGridQueryLiked;
    default:
      return false;
  }
}

void GridViewModel::ApplyActionToCachedItemsLocked(const MediaIds& ids, AvailableActions action) {
  for (int64_t id : ids) {
    // Null when a selected medium has no cached tile; tile_changes_ is told of the change either
    // way.
    const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
    switch (action) {
      case LIKE:
      case UN_LIKE:
        tile_changes_.Liked(id, action == LIKE);
        if (tile) tile->set_liked(action == LIKE);
        break;
      case HIDE:
      case UN_HIDE:
        tile_changes_.Hidden(id, action == HIDE);
        if (tile) {
          tile->set_hidden(action == HIDE);
          tile->set_blur(blur_hidden_ && action == HIDE);
        }
        break;
      default:
        break;
    }
  }
}

// The pending count is tested and cleared under one lock, before the core call, so a second answer
// to the same request finds 0 and does nothing. The selection is read now, not when the picker was
// asked for, and is cleared only once the add has succeeded.
void GridViewModel::HandleAddToAlbumResponse(const base::Context& ctx, int64_t collection_id) {
  if (ctx.Done() || Closed()) return;
  MediaIds ids;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    if (pending_add_to_album_ == 0) return;
    ids = SelectedIDsLocked();
    delegate = delegate_;
    pending_add_to_album_ = 0;
    vm_.NotifyChange(std::move(lock));
  }
  // The selection stays for another try.
  if (collection_id <= 0 || !delegate || ids.empty() || ctx.Done()) return;
  if (auto added = delegate->AddToCollectionBulk(collection_id, ids); !added) {
    ReportActionFailure(*delegate, ADD_TO_ALBUM, added.error());
    return;
  }
  if (ctx.Done()) return;
  auto lock = vm_.Lock();
  if (CurrentContextQueryLocked() == db::kGridQueryUnsorted) {
    // Media in an album leave the media in none.
    ClearSelectionLocked();
    lock.unlock();
    RefreshVisibleRange();
    return;
  }
  ClearSelectionLocked();
  vm_.NotifyChange(std::move(lock));
}

// The viewer is asked first, and the grid's selection gets the answer only when the viewer held no
// request. A viewer error returns at once through BX_TRY; a failure of the grid's own add goes to
// the delegate instead, and this still returns Ok.
base::Result<> GridViewModel::HandlePendingAddToAlbumResponse(const base::Context& ctx,
                                                              int64_t collection_id) {
  const bool viewer_held = BX_TRY(viewer_.HandleAddToAlbumResponse(ctx, collection_id));
  if (!viewer_held) HandleAddToAlbumResponse(ctx, collection_id);
  return base::Ok();
}

}  // namespace brendolax::viewmodels
