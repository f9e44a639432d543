// The search categories' way into the core, installed by the core with SetDelegate.
// Never called with the view model's lock held.
#pragma once

#include <functional>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/viewmodels/screens/search_samples.h"

namespace brendolax::screens {

class SearchCategoriesDelegate {
 public:
  virtual ~SearchCategoriesDelegate() = default;
  // The categories in display order; the error's text is shown as it comes.
  virtual base::Result<std::vector<SearchCategoryData>> LoadSearchCategories() = 0;
  // One whole index run, on a thread of the view model's; returns when it has ended and
  // should stop soon after `ctx` ends. `progress` may be called from any thread.
  virtual base::Result<> RunIndexer(
      const base::Context& ctx, const std::function<void(const IndexerProgress&)>& progress) = 0;
};

}  // namespace brendolax::screens
