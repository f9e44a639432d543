/*
 * Maps the filter names of shells to query ids and strips white space from the ends of a query id.
 * The two functions are independent, so a name with spaces around it does not match.
 */
#include "core/viewmodels/grid/grid_filters.h"

#include <array>
#include <utility>

#include "core/db/repo/grid_source.h"

namespace brendolax::viewmodels {

std::string LegacyFilterToQuery(std::string_view filter) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFilters = {{
      {"", ""},
      {"mainGrid", ""},
      {"liked", db::kGridQueryLiked},
      {"hidden", db::kGridQueryHidden},
      {"trashed", db::kGridQueryTrashed},
      {"on_this_day", db::kGridQueryOnThisDay},
  }};
  // The match is exact and case-sensitive: "Liked" is passed on as "Liked".
  for (const auto& [name, query] : kFilters) {
    if (name == filter) return std::string(query);
  }
  return std::string(filter);
}

std::string_view TrimQuery(std::string_view query) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = query.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // A last non-space exists once a first was found. For " a b " they are 1 and 3, giving "a b", a
  // view into the caller's text.
  return query.substr(first, query.find_last_not_of(kSpace) - first + 1);
}

}  // namespace brendolax::viewmodels
