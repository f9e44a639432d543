// The album browser ("album"): a tree of folders whose entries are further folders and
// collections, received shares among them. It keeps the folder shown, its entries as
// loaded through the delegate (sorted, as tiles), the selected entry, the column count
// and the sort, and changes the tree on the user's behalf (album_folder_operations.cpp).
//
// Loads run without the lock and apply only while the folder they loaded is still the
// one shown and no later load has begun: a late answer for a folder the user has left
// is dropped, so is an older answer for the folder shown once a newer load is under way
// (it may hold what a change since has removed), and so is a path adjustment after a
// rename, delete or move once the user has gone elsewhere. The
// core also refreshes it when collections, hidden flags, the blur setting or cover
// images change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/viewmodels/screens/album_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class AlbumViewModel {
 public:
  using Handler = viewmodels::ViewModel<AlbumState>::Handler;

  // At the top level, one column, sorted by name; nothing loads until asked.
  AlbumViewModel();

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  AlbumState Render() { return vm_.Render(); }
  // Takes the stored column count and sort from the delegate (clamped) and pushes the
  // state, with or without a delegate.
  void SetDelegate(std::shared_ptr<AlbumDelegate> delegate);

  // The folder shown; a new album goes there.
  AlbumFolderPath CurrentPath();
  // The collection overview with its folder path as parameter, segments joined by "|||":
  // shows that folder. Other routes change nothing.
  void SyncNavigationRoute(::AppRoute route, std::string_view param);

  // Handled on the calling thread. An event without payload is ignored; a flag that is
  // false does nothing, but for refresh.
  void HandleEventWithContext(const base::Context& ctx, const AlbumEvent& event);
  void HandleEvent(const AlbumEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }

  // Reloads the folder shown with the loading indicator, which clears the error shown.
  void Refresh() { RefreshWithContext(base::Context::Background()); }
  void RefreshWithContext(const base::Context& ctx) { Reload(ctx, true); }
  // Reloads it quietly; a failure keeps the entries shown.
  void RefreshInBackground() { Reload(base::Context::Background(), false); }
  // Only while a shell listens.
  void RefreshInBackgroundIfActive();
  // Only while a shell listens and the medium is a cover of an entry shown.
  void RefreshCoverInBackgroundIfActive(int64_t media_id);

 private:
  using Lock = std::unique_lock<std::mutex>;

  AlbumState RenderLocked() const;
  void Reload(const base::Context& ctx, bool show_loading);
  // Shows `path` and loads it, unless it is shown already.
  void NavigateTo(const base::Context& ctx, AlbumFolderPath path);
  void NavigateBack(const base::Context& ctx);
  void SelectItem(const AlbumItemRef& ref);
  void ClearSelection();
  void SetColumnCount(int count);
  void SetSort(::AlbumSort sort);
  void InvertSortOrder();
  void OpenItem(const AlbumItemRef& ref);

  // The four changes of the tree; each ends with a reload, or with the error shown.
  void CreateFolder(const AlbumCreateFolderRequest& request);
  void RenameItem(const AlbumRenameItemRequest& request);
  void DeleteItem(const AlbumDeleteItemRequest& request);
  void MoveItem(const AlbumMoveItemRequest& request);
  // Calls the core for one change of the tree, given the folder shown when it began;
  // nothing means there was nothing to change.
  using TreeChange = std::function<std::optional<base::Result<>>(AlbumDelegate& delegate,
                                                                 const AlbumFolderPath& shown)>;
  // Without a delegate nothing happens; a change made reloads the folder shown, a failed
  // one shows the core's text.
  void ChangeTree(const TreeChange& change);
  // Moves the user from `from` to `to`, unless they have left `from` meanwhile.
  void FollowPath(const AlbumFolderPath& from, AlbumFolderPath to, bool clear_selection);

  viewmodels::ViewModel<AlbumState> vm_;
  // Guarded by vm_'s lock.
  AlbumFolderPath current_path_;
  std::optional<AlbumItemRef> selected_ref_;  // a private copy
  std::vector<AlbumItem> items_;
  int column_count_ = 1;
  bool is_loading_ = false;
  std::string error_message_;
  ::AlbumSort current_sort_ = ALBUM_SORT_NAME;
  bool invert_sort_ = false;
  std::shared_ptr<AlbumDelegate> delegate_;
  uint64_t loads_ = 0;  // the number of the latest load begun
};

}  // namespace brendolax::screens
