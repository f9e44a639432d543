// A SearchBarDelegate for tests that records each call and answers with the filters
// and suggestions the test sets. `hook` runs inside GetSearchAutocomplete before it
// answers, with the request's context, so that a test can hold a request there.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/viewmodels/screens/search_bar_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeSearchBarDelegate : public SearchBarDelegate {
 public:
  std::vector<SearchBarItemData> GetSearchAutocomplete(const base::Context& ctx,
                                                       const std::string& text) override {
    log.Add("GetSearchAutocomplete(" + text + ")");
    if (hook) hook(ctx);
    std::lock_guard lock(mu_);
    return suggestions_[text];
  }
  std::vector<SearchBarItemData> GetSearchFilter() override {
    log.Add("GetSearchFilter");
    std::lock_guard lock(mu_);
    return filters_;
  }
  void SearchRequested(const std::string& query) override {
    log.Add("SearchRequested(" + query + ")");
  }

  void SetFilters(std::vector<SearchBarItemData> filters) {
    std::lock_guard lock(mu_);
    filters_ = std::move(filters);
  }
  void SetSuggestions(const std::string& text, std::vector<SearchBarItemData> suggestions) {
    std::lock_guard lock(mu_);
    suggestions_[text] = std::move(suggestions);
  }
  // The calls other than GetSearchFilter.
  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    for (std::string& call : log.Calls()) {
      if (call != "GetSearchFilter") requests.push_back(std::move(call));
    }
    return requests;
  }

  CallLog log;
  std::function<void(const base::Context&)> hook;  // set before any request runs

 private:
  std::mutex mu_;
  std::vector<SearchBarItemData> filters_;
  std::map<std::string, std::vector<SearchBarItemData>> suggestions_;
};

}  // namespace brendolax::screens::testing
