// A SearchCategoryDetailDelegate for tests that records each call and answers with the
// samples the test sets per category. `hook` runs inside every call before it answers
// (with the call's text), so that a test can hold one there or act as the core does; a
// held load answers the samples as they were when the call came.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/viewmodels/screens/search_category_detail_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeSearchCategoryDetailDelegate : public SearchCategoryDetailDelegate {
 public:
  base::Result<std::vector<SearchSampleData>> LoadSearchSamples(
      const std::string& category_id) override {
    base::Result<std::vector<SearchSampleData>> answer = std::vector<SearchSampleData>{};
    {
      std::lock_guard lock(mu_);
      if (auto it = samples_.find(category_id); it != samples_.end()) answer = it->second;
    }
    Record("LoadSearchSamples(" + category_id + ")");
    return answer;
  }
  base::Result<> MergePersons(const std::vector<int64_t>& ids) override {
    std::string list;
    for (int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    Record("MergePersons(" + list + ")");
    return answer;
  }
  base::Result<> RenameSearchSample(int64_t id, const std::string& name) override {
    Record("RenameSearchSample(" + std::to_string(id) + "," + name + ")");
    return answer;
  }

  void SetSamples(const std::string& category_id,
                  base::Result<std::vector<SearchSampleData>> samples) {
    std::lock_guard lock(mu_);
    samples_.insert_or_assign(category_id, std::move(samples));
  }

  CallLog log;
  base::Result<> answer;                         // of merges and renames
  std::function<void(const std::string&)> hook;  // set before any call runs

 private:
  void Record(const std::string& call) {
    log.Add(call);
    if (hook) hook(call);
  }

  std::mutex mu_;
  std::map<std::string, base::Result<std::vector<SearchSampleData>>> samples_;
};

}  // namespace brendolax::screens::testing
