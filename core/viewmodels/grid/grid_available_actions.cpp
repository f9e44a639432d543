// The bulk actions the shell may offer for the selection: they follow from the context
// shown, the album's permissions, the flags of the selected tiles and whether backup is
// automatic.
#include "core/db/repo/grid_source.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

std::vector<AvailableActions> GridViewModel::AvailableActionsLocked() const {
  if (!delegate_) return {};
  const std::string& query = grid_context_.query;
  if (query == db::kGridQueryTrashed) return {UN_TRASH, DELETE_FOREVER};

  // Selected media whose tiles were dropped from the window are not judged.
  auto all_selected = [&](bool (InViewItem::*flag)() const) {
    for (int64_t id : selected_items_) {
      const std::shared_ptr<InViewItem> tile = cache_.TileOf(id);
      if (tile && !((*tile).*flag)()) return false;
    }
    return true;
  };
  const bool in_album = grid_context_.collection_id != 0;
  const bool owned = !in_album || all_selected(&InViewItem::ownedbyuser);
  const bool can_modify = !in_album || collection_can_modify_;
  const bool received = in_album && collection_received_;

  std::vector<AvailableActions> actions;
  if (owned) actions.push_back(TRASH);
  actions.push_back(SHARE);
  if (ShouldShowUploadActionLocked()) actions.push_back(UPLOAD);
  if (query == db::kGridQueryLiked || all_selected(&InViewItem::liked)) {
    actions.push_back(UN_LIKE);
  } else if (owned) {
    actions.push_back(LIKE);
  }
  if (in_album && can_modify) {
    if (selected_items_.size() == 1) actions.push_back(SET_AS_COVER);
    // Others' media in an album shared with the user stay theirs to remove.
    if (!received || owned) actions.push_back(REMOVE_FROM_ALBUM);
  } else {
    actions.push_back(ADD_TO_ALBUM);
  }
  if (query == db::kGridQueryHidden || all_selected(&InViewItem::hidden)) {
    actions.push_back(UN_HIDE);
  } else if (owned) {
    actions.push_back(HIDE);
  }
  return actions;
}

bool GridViewModel::ShouldShowUploadActionLocked() const {
  if (!delegate_ || delegate_->AutomaticBackup()) return false;
  for (int64_t id : selected_items_) {
    if (SelectedItemIsNotUploadedLocked(id)) return true;
  }
  return false;
}

bool GridViewModel::SelectedItemIsNotUploadedLocked(int64_t id) const {
  auto not_uploaded = [](InViewItemIcon icon) { return icon == NOT_UPLOADED || icon == IGNORED; };
  if (const std::shared_ptr<InViewItem> tile = cache_.TileOf(id)) {
    return not_uploaded(tile->icon());
  }
  const std::optional<db::Medium> stored = repo_.FindMediaById(base::Context::Background(), id);
  return stored && not_uploaded(StatusToInViewItemIcon(stored->state));
}

}  // namespace brendolax::viewmodels
