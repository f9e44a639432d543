/*
 * Holds the view models of two search screens and passes a stale notice on to whichever of them is
 * set.
 */
#include "core/library/search_sample_caches.h"

namespace brendolax::library {

void SearchSampleCaches::SetViewModels(
    std::shared_ptr<screens::SearchCategoriesViewModel> categories,
    std::shared_ptr<screens::SearchCategoryDetailViewModel> detail) {
  std::lock_guard lock(mu_);
  categories_ = std::move(categories);
  detail_ = std::move(detail);
}

void SearchSampleCaches::Invalidate(std::string_view reason) const {
  std::shared_ptr<screens::SearchCategoriesViewModel> categories;
  std::shared_ptr<screens::SearchCategoryDetailViewModel> detail;
  {
    // The copies keep both view models alive once mu_ is released, so SetViewModels may swap them
    // meanwhile and their own mutexes are never taken under mu_.
    std::lock_guard lock(mu_);
    categories = categories_;
    detail = detail_;
  }
  if (!categories && !detail) return;
  if (categories) categories->InvalidateCache();
  if (detail) detail->InvalidateCache();
  logger_.Debug("invalidated search sample viewmodel caches", "reason", reason);
}

}  // namespace brendolax::library
