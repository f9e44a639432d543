/*
 * Passes the bar's lookups to the core, turning its filters into the bar's records one for one and
 * in order, and sends a submitted query to the grid.
 */
#include "core/host/search_bar_delegate.h"

namespace brendolax::host {
namespace {

std::vector<screens::SearchBarItemData> BarItems(const std::vector<library::Filter> &filters) {
  std::vector<screens::SearchBarItemData> items;
  items.reserve(filters.size());
  for (const library::Filter &f : filters) {
    items.push_back({.type = f.type, .description = f.description, .query = f.query});
  }
  return items;
}

}  // namespace

std::vector<screens::SearchBarItemData> SearchBarDelegate::GetSearchAutocomplete(
    const base::Context &ctx, const std::string &text) {
  return BarItems(core_->GetSearchAutocomplete(ctx, text));
}

std::vector<screens::SearchBarItemData> SearchBarDelegate::GetSearchFilter() {
  return BarItems(core_->GetSearchFilter());
}

void SearchBarDelegate::SearchRequested(const std::string &query) {
  // An exact comparison: just this one string is dropped.
  if (query == kHiddenMediaQuery) return;
  // The lock keeps the grid alive for the call; an expired or empty pointer ends it quietly.
  if (const auto grid = grid_.lock()) grid->SearchRequested(query);
}

}  // namespace brendolax::host
