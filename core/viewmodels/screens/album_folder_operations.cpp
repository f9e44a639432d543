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

void AlbumViewModel::ChangeTree(const TreeChange& change) {
  AlbumFolderPath shown;
  std::shared_ptr<AlbumDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    shown = current_path_;
    delegate = delegate_;
  }
  if (!delegate) return;
  const std::optional<base::Result<>> result = change(*delegate, shown);
  if (!result) return;
  if (*result) return Refresh();
  std::string text = base::ValidUtf8(result->error().Message());
  Mutate(vm_, [&] { error_message_ = std::move(text); });
}

void AlbumViewModel::FollowPath(const AlbumFolderPath& from, AlbumFolderPath to,
                                bool clear_selection) {
  Lock lock = vm_.Lock();
  // The user went elsewhere during the change: that is where they stay.
  if (current_path_ != from) return;
  current_path_ = std::move(to);
  if (clear_selection) selected_ref_.reset();
}

void AlbumViewModel::CreateFolder(const AlbumCreateFolderRequest& request) {
  ChangeTree([&](AlbumDelegate& delegate, const AlbumFolderPath&) {
    return delegate.CreateFolder(AlbumPathSegments(request.parent_path()), request.name());
  });
}

void AlbumViewModel::RenameItem(const AlbumRenameItemRequest& request) {
  if (!request.has_target()) return;
  const AlbumItemRef& target = request.target();
  ChangeTree([&](AlbumDelegate& delegate, const AlbumFolderPath& shown) -> base::Result<> {
    if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
      // A collection is renamed where the user sees it, whatever path the tile carries.
      return delegate.RenameCollection(target.collection_id(), shown, request.new_name());
    }
    if (target.kind() != ALBUM_ITEM_KIND_FOLDER) return {};
    const AlbumFolderPath path = AlbumPathSegments(target.path());
    base::Result<> result = delegate.RenameFolder(path, request.new_name());
    if (result && !shown.empty() && shown == path) {
      AlbumFolderPath renamed = shown;
      renamed.back() = request.new_name();
      FollowPath(shown, std::move(renamed), false);
    }
    return result;
  });
}

void AlbumViewModel::DeleteItem(const AlbumDeleteItemRequest& request) {
  if (!request.has_target()) return;
  const AlbumItemRef& target = request.target();
  ChangeTree([&](AlbumDelegate& delegate, const AlbumFolderPath& shown) -> base::Result<> {
    if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
      return delegate.DeleteCollection(target.collection_id());
    }
    if (target.kind() != ALBUM_ITEM_KIND_FOLDER) return {};
    const AlbumFolderPath path = AlbumPathSegments(target.path());
    base::Result<> result = delegate.DeleteFolder(path);
    if (result && !shown.empty() && shown == path) {
      FollowPath(shown, AlbumFolderPath(shown.begin(), shown.end() - 1), true);
    }
    return result;
  });
}

void AlbumViewModel::MoveItem(const AlbumMoveItemRequest& request) {
  if (!request.has_target()) return;
  const AlbumItemRef& target = request.target();
  const AlbumFolderPath destination = AlbumPathSegments(request.destination_path());
  ChangeTree([&](AlbumDelegate& delegate,
                 const AlbumFolderPath& shown) -> std::optional<base::Result<>> {
    if (target.kind() == ALBUM_ITEM_KIND_COLLECTION) {
      return delegate.MoveCollection(target.collection_id(), destination);
    }
    if (target.kind() != ALBUM_ITEM_KIND_FOLDER) return base::Result<>();
    const AlbumFolderPath source = AlbumPathSegments(target.path());
    if (source.empty()) return std::nullopt;
    AlbumFolderPath moved = destination;
    moved.push_back(source.back());
    // Into its own parent, into itself or below itself: nothing to do, nothing to say.
    if (AlbumPathStartsWith(moved, source)) return std::nullopt;
    base::Result<> result = delegate.MoveFolder(source, destination);
    if (result && AlbumPathStartsWith(shown, source)) {
      moved.insert(moved.end(), shown.begin() + static_cast<ptrdiff_t>(source.size()), shown.end());
      FollowPath(shown, std::move(moved), false);
    }
    return result;
  });
}

}  // namespace brendolax::screens
