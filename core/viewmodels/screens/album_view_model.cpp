/*
 * Runs a folder browser: events change fields guarded by one lock, and RenderLocked turns those
 * fields into the state that the shell receives. Navigation, refreshes and sort changes come
 * together in Reload, which copies what it needs under the lock, asks the delegate without it,
 * then locks again and checks that its answer still counts. NotifyChange is handed the lock
 * itself, so the fields must be finished before that call. The mutex is not recursive: a method
 * that locks must not be called with the lock held.
 */
#include "core/viewmodels/screens/album_view_model.h"

#include <algorithm>
#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/album_items.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

namespace {

constexpr int kMinColumns = 1;
constexpr int kMaxColumns = 4;

}  // namespace

// The lambda keeps `this`, so the object must stay at its address while vm_ may render.
AlbumViewModel::AlbumViewModel() : vm_([this] { return RenderLocked(); }) {}

void AlbumViewModel::SetDelegate(std::shared_ptr<AlbumDelegate> delegate) {
  Mutate(vm_, [&] {
    delegate_ = std::move(delegate);
    if (!delegate_) return;
    // A stored count of 0 shows 1 column and 9 shows 4, so later code can rely on the range 1 to
    // 4.
    column_count_ = std::clamp(delegate_->GetCollectionViewColumnCount(), kMinColumns, kMaxColumns);
    const AlbumViewOrder order = delegate_->GetCollectionViewSort();
    current_sort_ = KnownAlbumSort(order.sort);
    invert_sort_ = order.invert;
  });
}

AlbumFolderPath AlbumViewModel::CurrentPath() {
  Lock lock = vm_.Lock();
  return current_path_;
}

void AlbumViewModel::SyncNavigationRoute(::AppRoute route, std::string_view param) {
  if (route == APP_ROUTE_COLLECTION_OVERVIEW) {
    NavigateTo(base::Context::Background(), AlbumPathFromRouteParam(param));
  }
}

// Refresh and the two navigation events pass ctx on, so ending it can drop their load; a sort
// change or an opened folder loads on the background context.
void AlbumViewModel::HandleEventWithContext(const base::Context& ctx, const AlbumEvent& event) {
  switch (event.payload_case()) {
    case AlbumEvent::kRefresh:
      return RefreshWithContext(ctx);
    case AlbumEvent::kNavigateToPath:
      return NavigateTo(ctx, AlbumPathSegments(event.navigate_to_path()));
    case AlbumEvent::kNavigateBack:
      if (event.navigate_back()) NavigateBack(ctx);
      return;
    case AlbumEvent::kSelectItem:
      return SelectItem(event.select_item());
    case AlbumEvent::kClearSelection:
      if (event.clear_selection()) ClearSelection();
      return;
    case AlbumEvent::kSetColumnCount:
      return SetColumnCount(event.set_column_count());
    case AlbumEvent::kOpenItem:
      return OpenItem(event.open_item());
    case AlbumEvent::kCreateFolder:
      return CreateFolder(event.create_folder());
    case AlbumEvent::kRenameItem:
      return RenameItem(event.rename_item());
    case AlbumEvent::kDeleteItem:
      return DeleteItem(event.delete_item());
    case AlbumEvent::kMoveItem:
      return MoveItem(event.move_item());
    case AlbumEvent::kSetSort:
      return SetSort(event.set_sort());
    case AlbumEvent::kInvertSortOrder:
      if (event.invert_sort_order()) InvertSortOrder();
      return;
    case AlbumEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void AlbumViewModel::RefreshInBackgroundIfActive() {
  if (vm_.HasHandlers()) RefreshInBackground();
}

void AlbumViewModel::RefreshCoverInBackgroundIfActive(int64_t media_id) {
  bool shown = false;
  {
    // The lock ends with this block: Reload takes it again, and doing so while it is held here
    // would deadlock.
    Lock lock = vm_.Lock();
    shown = vm_.HasHandlersLocked() && AlbumItemsContainCoverId(items_, media_id);
  }
  if (shown) RefreshInBackground();
}

void AlbumViewModel::Reload(const base::Context& ctx, bool show_loading) {
  // An ended context takes no load number, so a load already under way still counts as the latest.
  if (ctx.Done()) return;
  AlbumFolderPath path;
  std::shared_ptr<AlbumDelegate> delegate;
  uint64_t load = 0;
  {
    Lock lock = vm_.Lock();
    path = current_path_;
    // This copy keeps the delegate alive through the unlocked calls below, even if SetDelegate
    // replaces it meanwhile.
    delegate = delegate_;
    // Tells two loads of one folder apart: if load 2 begins before load 1 answers, loads_ is 2 and
    // load 1 drops its answer. The path is compared as well, because NavigateTo changes it in an
    // earlier locked step than this one, and in between only the path shows that an older load is
    // out of date.
    load = ++loads_;
    if (show_loading) {
      // The entries shown stay under the indicator.
      is_loading_ = true;
      error_message_.clear();
      vm_.NotifyChange(std::move(lock));
    }
  }
  if (!delegate) {
    return Mutate(vm_, [&] {
      is_loading_ = false;
      items_.clear();
      selected_ref_.reset();
    });
  }

  base::Result<std::vector<AlbumItemData>> loaded = delegate->LoadPath(path);
  if (ctx.Done()) return;
  // Each step below drops the answer once the user has left the folder it belongs to or
  // a later load has begun: the latest load of the folder now shown is the one to apply.
  const auto superseded = [&] { return current_path_ != path || loads_ != load; };
  if (!loaded) {
    std::string text = base::ValidUtf8(loaded.error().Message());
    Lock lock = vm_.Lock();
    if (superseded()) return;
    // Cleared by quiet loads too: one may have overtaken a load that raised the indicator, and
    // that older load returns above without touching it.
    is_loading_ = false;
    error_message_ = std::move(text);
    // NavigateTo also loads quietly, but it has emptied the list itself, so a failed navigation
    // shows no entries either.
    if (show_loading) {
      items_.clear();
      selected_ref_.reset();
    }
    return vm_.NotifyChange(std::move(lock));
  }
  ::AlbumSort sort = ALBUM_SORT_NAME;
  bool invert = false;
  {
    Lock lock = vm_.Lock();
    if (superseded()) return;
    // Read after the load, so a sort chosen while LoadPath ran already orders this answer.
    sort = current_sort_;
    invert = invert_sort_;
  }
  SortAlbumItemData(*loaded, sort, invert);
  const bool blur_hidden = delegate->BlurHidden();
  std::vector<AlbumItem> items;
  items.reserve(loaded->size());
  for (const AlbumItemData& entry : *loaded) items.push_back(ToAlbumItem(entry, blur_hidden));

  Lock lock = vm_.Lock();
  if (superseded()) return;
  items_ = std::move(items);
  // The selection as it is now, which the user may have changed during the load, stays
  // while its entry is still there.
  if (selected_ref_ && !AlbumItemByRef(items_, &*selected_ref_)) selected_ref_.reset();
  is_loading_ = false;
  error_message_.clear();
  vm_.NotifyChange(std::move(lock));
}

void AlbumViewModel::NavigateTo(const base::Context& ctx, AlbumFolderPath path) {
  {
    Lock lock = vm_.Lock();
    if (path == current_path_) return;
    current_path_ = std::move(path);
    items_.clear();
    selected_ref_.reset();
    is_loading_ = true;
    error_message_.clear();
    vm_.NotifyChange(std::move(lock));
  }
  // The indicator is already up and the list empty; a loud reload would push the same loading
  // state twice.
  Reload(ctx, false);
}

void AlbumViewModel::NavigateBack(const base::Context& ctx) {
  AlbumFolderPath parent = CurrentPath();
  if (parent.empty()) return;
  // {"Trips", "2024"} becomes {"Trips"}; the top level has returned above.
  parent.pop_back();
  NavigateTo(ctx, std::move(parent));
}

void AlbumViewModel::SelectItem(const AlbumItemRef& ref) {
  Mutate(vm_, [&] {
    const bool again = selected_ref_ && AlbumItemRefsEqual(&*selected_ref_, &ref);
    // Picking the selected entry again clears the selection, and so does a ref that matches no
    // entry shown.
    if (again || !AlbumItemByRef(items_, &ref)) {
      selected_ref_.reset();
    } else {
      selected_ref_ = ref;
    }
  });
}

void AlbumViewModel::ClearSelection() {
  Mutate(vm_, [&] { selected_ref_.reset(); });
}

void AlbumViewModel::SetColumnCount(int count) {
  count = std::clamp(count, kMinColumns, kMaxColumns);
  std::shared_ptr<AlbumDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    if (count == column_count_) return;
    delegate = delegate_;
  }
  // Stored for the next start; the screen changes whatever the core answers.
  if (delegate) (void)delegate->SetCollectionViewColumnCount(count);
  Mutate(vm_, [&] { column_count_ = count; });
}

void AlbumViewModel::SetSort(::AlbumSort sort) {
  sort = KnownAlbumSort(sort);
  bool invert = false;
  std::shared_ptr<AlbumDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    if (sort == current_sort_) return;
    // Not pushed here: the loading state that Refresh pushes carries the new sort.
    current_sort_ = sort;
    invert = invert_sort_;
    delegate = delegate_;
  }
  if (delegate) (void)delegate->SetCollectionViewSort(sort, invert);
  Refresh();
}

void AlbumViewModel::InvertSortOrder() {
  ::AlbumSort sort = ALBUM_SORT_NAME;
  bool invert = false;
  std::shared_ptr<AlbumDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    invert_sort_ = !invert_sort_;
    // Sort and flag are read in the same locked step as the flip, so the pair stored matches one
    // state.
    sort = current_sort_;
    invert = invert_sort_;
    delegate = delegate_;
  }
  if (delegate) (void)delegate->SetCollectionViewSort(sort, invert);
  Refresh();
}

void AlbumViewModel::OpenItem(const AlbumItemRef& ref) {
  switch (ref.kind()) {
    case ALBUM_ITEM_KIND_FOLDER:
      return NavigateTo(base::Context::Background(), AlbumPathSegments(ref.path()));
    case ALBUM_ITEM_KIND_COLLECTION: {
      std::shared_ptr<AlbumDelegate> delegate;
      {
        // The next state shows the selection cleared; the shell leaves for the album.
        Lock lock = vm_.Lock();
        selected_ref_.reset();
        delegate = delegate_;
      }
      if (delegate) delegate->OpenCollection(ref.collection_id());
      return;
    }
    default:
      return;
  }
}

AlbumState AlbumViewModel::RenderLocked() const {
  AlbumState state;
  SetAlbumPath(*state.mutable_current_path(), current_path_);
  // Each breadcrumb carries the path down to its own level: for {"Trips", "2024"}, i = 0 gives
  // {"Trips"} and i = 1 gives both segments.
  for (size_t i = 0; i < current_path_.size(); ++i) {
    AlbumBreadcrumb& crumb = *state.add_breadcrumbs();
    crumb.set_title(base::ValidUtf8(current_path_[i]));
    SetAlbumPath(*crumb.mutable_path(),
                 AlbumFolderPath(current_path_.begin(), current_path_.begin() + i + 1));
  }
  for (const AlbumItem& item : items_) *state.add_items() = item;
  if (const AlbumItem* selected =
          AlbumItemByRef(items_, selected_ref_ ? &*selected_ref_ : nullptr)) {
    *state.mutable_selected_item() = *selected;
  }
  state.add_screen_actions(ALBUM_ACTION_CREATE_FOLDER);
  state.add_screen_actions(ALBUM_ACTION_CREATE_ALBUM);
  if (!current_path_.empty()) {
    state.add_current_folder_actions(ALBUM_ACTION_RENAME);
    state.add_current_folder_actions(ALBUM_ACTION_DELETE);
  }
  state.set_column_count(column_count_);
  state.set_is_loading(is_loading_);
  state.set_error_message(error_message_);
  state.set_current_sort(current_sort_);
  state.set_invert_sort_order(invert_sort_);
  return state;
}

}  // namespace brendolax::screens
