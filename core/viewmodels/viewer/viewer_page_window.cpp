/*
 * Builds the viewer's pages from the delegate and works out the order in which their media are
 * prefetched. The media index stored in a page is also the key by which the order finds it, so a
 * page with a wrong index would be fetched at the wrong time or not at all. No state is kept
 * between calls.
 */
#include "core/viewmodels/viewer/viewer_page_window.h"

#include <unordered_map>
#include <unordered_set>

#include "core/db/repo/repo_types.h"

namespace brendolax::viewmodels {

ViewerWindowShape ViewerWindowShapeFor(int direction) {
  if (direction > 0) return {.before = 2, .after = 8};
  if (direction < 0) return {.before = 8, .after = 2};
  return {.before = 4, .after = 4};
}

ViewerPage BuildViewerPageItem(GridDelegate* delegate, int64_t id, int64_t media_index,
                               bool blur_hidden, int64_t media_type) {
  ViewerPage out{.id = id};
  ViewerPageItem& page = out.page;
  page.set_mediaindex(media_index);
  page.set_mediaid(id);
  // Only index, id, type and loading flag are set on this path; the other fields keep their
  // defaults.
  if (!delegate) {
    page.set_mediatype(media_type);
    page.set_loading(true);
    return out;
  }
  ViewerPageSource source = delegate->GetViewerPageSource(id);
  const ViewerItemInfo info = delegate->GetItem(id);
  page.set_mediaurl(delegate->GetMediaUrl(id));
  page.set_mediatype(source.media_type);
  page.set_loading(source.loading);
  page.set_medialocator(std::move(source.media_locator));
  page.set_duration(std::move(source.duration));
  page.set_isliked(info.liked);
  page.set_ishidden(info.hidden);
  page.set_istrashed(info.state == db::kUploadStateTrashed);
  page.set_mediaownedbyuser(info.owned_by_me);
  page.set_blur(info.hidden && blur_hidden);
  return out;
}

std::vector<int64_t> ViewerPrefetchIDsFromPageItems(const std::vector<ViewerPage>& pages,
                                                    int64_t media_index, int direction) {
  std::unordered_map<int64_t, int64_t> ids_by_index;
  // If two pages share an index, emplace keeps the first.
  for (const ViewerPage& p : pages) ids_by_index.emplace(p.page.mediaindex(), p.id);
  std::vector<int64_t> ids;
  auto visit = [&](int64_t index) {
    auto it = ids_by_index.find(index);
    if (it != ids_by_index.end() && it->second != 0) ids.push_back(it->second);
  };
  const ViewerWindowShape shape = ViewerWindowShapeFor(direction);
  const int64_t ahead_step = direction < 0 ? -1 : 1;
  // Before and after swap roles when moving back. With pages for indexes 0 to 6, index 4 and
  // direction -1 the order is 4, 3, 2, 1, 0, 5, 6.
  const int64_t ahead = direction < 0 ? shape.before : shape.after;
  const int64_t behind = direction < 0 ? shape.after : shape.before;
  visit(media_index);
  for (int64_t k = 1; k <= ahead; ++k) visit(media_index + ahead_step * k);
  for (int64_t k = 1; k <= behind; ++k) visit(media_index - ahead_step * k);
  return ids;
}

void PrefetchViewerMediaWithContext(const base::Context& ctx, GridDelegate* delegate,
                                    const std::vector<int64_t>& ids) {
  if (!delegate) return;
  std::unordered_set<int64_t> passed;
  for (int64_t id : ids) {
    // Checked before each id; a prefetch call already running is not interrupted.
    if (ctx.Done()) return;
    if (id == 0 || !passed.insert(id).second) continue;
    delegate->PrefetchViewerMedia(id);
  }
}

}  // namespace brendolax::viewmodels
