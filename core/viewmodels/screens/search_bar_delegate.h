// The search bar's way into the core, installed by the core with SetDelegate. Never
// called with the view model's lock held.
#pragma once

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

}  // namespace brendolax::screens
