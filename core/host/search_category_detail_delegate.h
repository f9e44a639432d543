// The search category detail's way into the core: every sample of one category,
// and merging and renaming persons.
#pragma once

#include <memory>

#include "core/host/delegate_core.h"
#include "core/viewmodels/screens/search_category_detail_delegate.h"

namespace brendolax::host {

class SearchCategoryDetailDelegate final : public screens::SearchCategoryDetailDelegate {
 public:
  explicit SearchCategoryDetailDelegate(std::shared_ptr<DelegateCore> core)
      : core_(std::move(core)) {}

  base::Result<std::vector<screens::SearchSampleData>> LoadSearchSamples(
      const std::string &category_id) override;
  base::Result<> MergePersons(const std::vector<int64_t> &ids) override {
    return core_->MergePersons(base::Context::Background(), ids);
  }
  base::Result<> RenameSearchSample(int64_t id, const std::string &name) override {
    return core_->RenamePerson(base::Context::Background(), id, name);
  }

 private:
  std::shared_ptr<DelegateCore> core_;
};

}  // namespace brendolax::host
