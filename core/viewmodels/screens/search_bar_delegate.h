// The search bar's way into the core, installed by the core with SetDelegate. Never
// called with the view model's lock held.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/context.h"

namespace brendolax::screens {

// A quick filter or a suggestion.
struct SearchBarItemData {
  std::string type;         // "on_this_day", "person", …
  std::string description;  // the text shown
  std::string query;        // what choosing it searches for
};

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  // Suggestions for a typed text of at least 3 bytes, on a thread of the bar's; should
  // give up when `ctx` ends.
  virtual std::vector<SearchBarItemData> GetSearchAutocomplete(const base::Context& ctx,
                                                               const std::string& text) = 0;
  // The quick filters in display order.
  virtual std::vector<SearchBarItemData> GetSearchFilter() = 0;
  // Show the results of the query; the empty query shows the unfiltered grid.
  virtual void SearchRequested(const std::string& query) = 0;
};

// A delegate assembled from three functions, each of which may be absent: the lists are
// then empty, and a search request does nothing.
class FuncSearchBarDelegate final : public SearchBarDelegate {
 public:
  using GetFilter = std::function<std::vector<SearchBarItemData>()>;
  using GetAutocomplete =
      std::function<std::vector<SearchBarItemData>(const base::Context&, const std::string&)>;
  using OnSearch = std::function<void(const std::string& query)>;

  FuncSearchBarDelegate(GetFilter get_filter, GetAutocomplete get_autocomplete,
                        OnSearch on_search = {})
      : get_filter_(std::move(get_filter)),
        get_autocomplete_(std::move(get_autocomplete)),
        on_search_(std::move(on_search)) {}

  std::vector<SearchBarItemData> GetSearchAutocomplete(const base::Context& ctx,
                                                       const std::string& text) override {
    return get_autocomplete_ ? get_autocomplete_(ctx, text) : std::vector<SearchBarItemData>{};
  }
  std::vector<SearchBarItemData> GetSearchFilter() override {
    return get_filter_ ? get_filter_() : std::vector<SearchBarItemData>{};
  }
  void SearchRequested(const std::string& query) override {
    if (on_search_) on_search_(query);
  }

 private:
  GetFilter get_filter_;
  GetAutocomplete get_autocomplete_;
  OnSearch on_search_;
};

}  // namespace brendolax::screens
