// The four changes of the album tree: create a folder, rename, delete and move an entry.
// Each calls the core without the lock; after a success the user's folder follows the
// change (renamed, deleted or moved along with what they are in) and the folder shown is
// reloaded; after a failure the core's text is shown and nothing else changes.
#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/album_items.h"
#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

std::shared_ptr<AlbumDelegate> AlbumViewModel::DelegateAndPath(AlbumFolderPath& path) {
  Lock lock = vm_.Lock();
  path = current_path_;
  return delegate_;
}

void AlbumViewModel::FollowPath(const AlbumFolderPath& from, AlbumFolderPath to,
                                bool clear_selection) {
  Lock lock = vm_.Lock();
  // The user went elsewhere during the change: that is where they stay.
  if (current_path_ != from) return;
  current_path_ = std::move(to);
  if (clear_selection) selected_ref_.reset();
}

void AlbumViewModel::FinishChange(const base::Result<>& result) {
  if (result) return Refresh();
  std::string text = base::ValidUtf8(result.error().Message());
  Mutate(vm_, [&] { error_message_ = std::move(text); });
}

void AlbumViewModel::CreateFolder(const AlbumCreateFolderRequest& request) {
  AlbumFolderPath shown;
  const std::shared_ptr<AlbumDelegate> delegate = DelegateAndPath(shown);
  if (!delegate) return;
  FinishChange(delegate->CreateFolder(AlbumPathSegments(request.parent_path()), request.name()));
}

void AlbumViewModel::RenameItem(const AlbumRenameItemRequest& request) {
  if (!request.has_target()) return;
  AlbumFolderPath shown;
  const std::shared_ptr<AlbumDelegate> delegate = DelegateAndPath(shown);
  if (!delegate) return;
  const AlbumItemRef& target = request.target();
  base::Result<> result;
  if (target.kind() == ALBUM_ITEM_KIND_FOLDER) {
    const AlbumFolderPath path = AlbumPathSegments(target.path());
    result = delegate->RenameFolder(path, request.new_name());
    if (result && !shown.empty() && shown == path) {
      AlbumFolderPath renamed = shown;
      renamed.back() = request.new_name();
      FollowPath(shown, std::move(renamed), false);
    }
  } else if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
    // A collection is renamed where the user sees it, whatever path the tile carries.
    result = delegate->RenameCollection(target.collection_id(), shown, request.new_name());
  }
  FinishChange(result);
}

void AlbumViewModel::DeleteItem(const AlbumDeleteItemRequest& request) {
  if (!request.has_target()) return;
  AlbumFolderPath shown;
  const std::shared_ptr<AlbumDelegate> delegate = DelegateAndPath(shown);
  if (!delegate) return;
  const AlbumItemRef& target = request.target();
  base::Result<> result;
  if (target.kind() == ALBUM_ITEM_KIND_FOLDER) {
    const AlbumFolderPath path = AlbumPathSegments(target.path());
    result = delegate->DeleteFolder(path);
    if (result && !shown.empty() && shown == path) {
      FollowPath(shown, AlbumFolderPath(shown.begin(), shown.end() - 1), true);
    }
  } else if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
    result = delegate->DeleteCollection(target.collection_id());
  }
  FinishChange(result);
}

void AlbumViewModel::MoveItem(const AlbumMoveItemRequest& request) {
  if (!request.has_target()) return;
  AlbumFolderPath shown;
  const std::shared_ptr<AlbumDelegate> delegate = DelegateAndPath(shown);
  if (!delegate) return;
  const AlbumItemRef& target = request.target();
  const AlbumFolderPath destination = AlbumPathSegments(request.destination_path());
  base::Result<> result;
  if (target.kind() == ALBUM_ITEM_KIND_FOLDER) {
    const AlbumFolderPath source = AlbumPathSegments(target.path());
    if (source.empty()) return;
    AlbumFolderPath moved = destination;
    moved.push_back(source.back());
    // Into its own parent, into itself or below itself: nothing to do, nothing to say.
    if (AlbumPathStartsWith(moved, source)) return;
    result = delegate->MoveFolder(source, destination);
    if (result && AlbumPathStartsWith(shown, source)) {
      moved.insert(moved.end(), shown.begin() + static_cast<ptrdiff_t>(source.size()), shown.end());
      FollowPath(shown, std::move(moved), false);
    }
  } else if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
    result = delegate->MoveCollection(target.collection_id(), destination);
  }
  FinishChange(result);
}

}  // namespace brendolax::screens
