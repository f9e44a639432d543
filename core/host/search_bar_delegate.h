// The search bar's way into the core: the quick filters and the suggestions in
// the bar's records, and a submitted query made the grid's.
#pragma once

#include <memory>

#include "core/host/delegate_core.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/screens/search_bar_delegate.h"

namespace brendolax::host {

// Hidden media are shown only through the grid's own route, never as a search.
inline constexpr std::string_view kHiddenMediaQuery = "builtin:query_hidden";

class SearchBarDelegate final : public screens::SearchBarDelegate {
 public:
  // Without a grid (a platform that shows none) a query goes nowhere.
  SearchBarDelegate(std::shared_ptr<DelegateCore> core,
                    std::weak_ptr<viewmodels::GridViewModel> grid)
      : core_(std::move(core)), grid_(std::move(grid)) {}

  std::vector<screens::SearchBarItemData> GetSearchAutocomplete(const base::Context &ctx,
                                                                const std::string &text) override;
  std::vector<screens::SearchBarItemData> GetSearchFilter() override;
  void SearchRequested(const std::string &query) override;

 private:
  std::shared_ptr<DelegateCore> core_;
  std::weak_ptr<viewmodels::GridViewModel> grid_;
};

}  // namespace brendolax::host
