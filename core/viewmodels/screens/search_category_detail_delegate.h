// The category detail's way into the core, installed by the core with SetDelegate. Never
// called with the view model's lock held; each call runs on the thread of the event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/viewmodels/screens/search_samples.h"

namespace brendolax::screens {

class SearchCategoryDetailDelegate {
 public:
  virtual ~SearchCategoryDetailDelegate() = default;
  // Every sample of the category in display order; the error's text is shown as it comes.
  virtual base::Result<std::vector<SearchSampleData>> LoadSearchSamples(
      const std::string& category_id) = 0;
  // Merges the persons of the samples, listed in no defined order, into one.
  virtual base::Result<> MergePersons(const std::vector<int64_t>& ids) = 0;
  // Gives the sample (a person) the name, as the user typed it.
  virtual base::Result<> RenameSearchSample(int64_t id, const std::string& name) = 0;
};

}  // namespace brendolax::screens
