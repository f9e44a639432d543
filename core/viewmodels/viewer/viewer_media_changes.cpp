// The viewer's share of the grid's change notifications: the pages and the item of a
// medium the core changed, and whether the medium shown must leave the viewer.
#include <string_view>

#include "core/db/repo/grid_source.h"
#include "core/db/repo/repo_types.h"
#include "core/viewmodels/grid/grid_filters.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/viewer/grid_viewer.h"

namespace brendolax::viewmodels {

namespace {

// Calls `change` with the page of every window position showing medium `id`; whether
// there was one.
template <class Change>
bool ForPagesOf(std::vector<ViewerPage>& pages, int64_t id, Change change) {
  // Goes on after a match, since the same medium may sit at more than one window position and each
  // copy has to change.
  bool found = false;
  for (ViewerPage& p : pages) {
    if (p.id != id) continue;
    change(p.page);
    found = true;
  }
  return found;
}

}  // namespace

// True only when the viewer is open and a window page shows the medium, so false means nothing was
// altered. Only type, loading flag and locator are replaced; URL, duration and flags keep their
// values.
bool GridViewer::MediaChangedLocked(int64_t id, const ViewerPageSource& source) {
  if (!state_.open) return false;
  return ForPagesOf(state_.page_items, id, [&](ViewerPageItem& page) {
    page.set_mediatype(source.media_type);
    page.set_loading(source.loading);
    page.set_medialocator(source.media_locator);
  });
}

void GridViewer::MediaLikeChangedLocked(int64_t id, bool liked) {
  // The item info describes the current medium alone, whereas the pages also cover its neighbours,
  // so the two are updated under separate conditions.
  if (state_.open && state_.current_id == id) state_.item_info.liked = liked;
  ForPagesOf(state_.page_items, id, [&](ViewerPageItem& page) { page.set_isliked(liked); });
}

void GridViewer::MediaHiddenChangedLocked(int64_t id, bool hidden, bool blur_hidden) {
  if (state_.open && state_.current_id == id) state_.item_info.hidden = hidden;
  ForPagesOf(state_.page_items, id, [&](ViewerPageItem& page) {
    page.set_ishidden(hidden);
    // Same rule as in BuildViewerPageItem, so a page patched here equals one built afresh.
    page.set_blur(hidden && blur_hidden);
  });
}

void GridViewer::MediaStateChangedLocked(int64_t id, int64_t state) {
  if (state_.open && state_.current_id == id) state_.item_info.state = state;
  ForPagesOf(state_.page_items, id,
             [&](ViewerPageItem& page) { page.set_istrashed(state == db::kUploadStateTrashed); });
}

void GridViewer::UpdateBlurPageItemsLocked(bool blur_hidden) {
  // Derived from the hidden flag each page already carries, so no delegate call is needed.
  for (ViewerPage& p : state_.page_items) p.page.set_blur(blur_hidden && p.page.ishidden());
}

bool GridViewer::RefreshItemIfNeededLocked(int64_t id) {
  if (!state_.open || state_.current_id != id || !grid_.delegate_) return false;
  // Runs with the view model's lock held. It replaces the whole item info, including values set by
  // the change handlers above.
  state_.item_info = grid_.delegate_->GetItem(id);
  return true;
}

bool GridViewer::ShouldRemoveCurrentItemLocked(int64_t id) const {
  if (!state_.open || state_.current_id != id) return false;
  const ViewerItemInfo& item = state_.item_info;
  // Comes before the view checks: while hidden media are blurred, a hidden medium leaves even the
  // trash or the hidden view.
  if (grid_.blur_hidden_ && item.hidden) return true;
  const bool trashed = item.state == db::kUploadStateTrashed;
  const std::string_view query = TrimQuery(grid_.grid_context_.query);
  if (query == db::kGridQueryUnsorted) {
    return grid_.delegate_ && grid_.delegate_->MediaItemHasCollections(id);
  }
  if (query == db::kGridQueryLiked) return !item.liked;
  if (query == db::kGridQueryHidden) return !item.hidden;
  if (query == db::kGridQueryTrashed) return !trashed;
  // The remaining views, such as the timeline or an album, show neither trashed nor hidden media.
  return trashed || item.hidden;
}

}  // namespace brendolax::viewmodels
