// The sample caches of the two search screens: the category overview and the
// category detail keep what they loaded until they are told it is stale. Every
// change to labels, faces or persons, and every media change a grid hears of,
// tells them here.
//
// Dropping the caches only marks them stale; nothing is loaded until a screen
// next shows its lists. The grid observer runs on every upload state change, so
// each notice costs two mutexes and no read.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app/observers.h"
#include "core/base/log.h"
#include "core/viewmodels/screens/search_categories_view_model.h"
#include "core/viewmodels/screens/search_category_detail_view_model.h"

namespace brendolax::library {

class SearchSampleCaches {
 public:
  explicit SearchSampleCaches(base::Logger logger) : logger_(std::move(logger)) {}

  // The view models once the host built them; either may be null. Until then
  // nothing is dropped.
  void SetViewModels(std::shared_ptr<screens::SearchCategoriesViewModel> categories,
                     std::shared_ptr<screens::SearchCategoryDetailViewModel> detail);

  // Marks both screens' samples stale. Takes each view model's mutex in turn,
  // so it must not be called while one of them is held.
  void Invalidate(std::string_view reason) const;

 private:
  base::Logger logger_;
  mutable std::mutex mu_;  // guards the two pointers
  std::shared_ptr<screens::SearchCategoriesViewModel> categories_;
  std::shared_ptr<screens::SearchCategoryDetailViewModel> detail_;
};

// Drops the search samples on the media changes that change what they count:
// media added, removed, hidden or moved to another upload state.
class SearchSampleCacheObserver final : public app::GridObserver {
 public:
  // `caches` outlives the observer.
  explicit SearchSampleCacheObserver(const SearchSampleCaches &caches) : caches_(caches) {}

  std::string Identifier() const override { return "search-sample-cache"; }
  void MediaAdded(const app::SharedMediaItem &) override { caches_.Invalidate("media added"); }
  void MediaHideChanged(int64_t, bool) override { caches_.Invalidate("media hidden changed"); }
  void MediaLikeChanged(int64_t, bool) override {}
  void MediaRemoved(int64_t) override { caches_.Invalidate("media removed"); }
  void MediaStateUpdated(int64_t, int64_t) override { caches_.Invalidate("media state updated"); }
  void MediaThumbUpdated(int64_t, const std::string &) override {}
  void ReloadGrid() override {}

 private:
  const SearchSampleCaches &caches_;
};

}  // namespace brendolax::library
