/*
 * Loads the samples of one category through the same SampleData conversion the category list uses,
 * keeping the core's order; an error from the core is returned before any conversion.
 */
#include "core/host/search_category_detail_delegate.h"

#include "core/host/search_categories_delegate.h"

namespace brendolax::host {

base::Result<std::vector<screens::SearchSampleData>>
SearchCategoryDetailDelegate::LoadSearchSamples(const std::string &category_id) {
  const std::vector<facade::SearchSample> found =
      BX_TRY(core_->GetSearchSamples(base::Context::Background(), category_id));
  std::vector<screens::SearchSampleData> samples;
  samples.reserve(found.size());
  for (const facade::SearchSample &sample : found) samples.push_back(SampleData(sample));
  return samples;
}

}  // namespace brendolax::host
