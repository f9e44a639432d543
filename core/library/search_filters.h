// What the search bar offers: the fixed row of quick filters, the suggestions
// while the user types, and the search labels of one medium for the viewer.
// Filters and suggestions carry a query id, so choosing one opens that media
// list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"

namespace brendolax::library {

struct Filter {
  std::string type;  // the kind, for the shell's icon ("favorite", "time", ...)
  std::string description;
  std::string query;

  friend bool operator==(const Filter &, const Filter &) = default;
};

struct SearchLabel {
  int64_t id = 0;
  int64_t type = 0;  // 1 location, 2 text, 3 things, 6 keyword, 7 camera
  std::string value;

  friend bool operator==(const SearchLabel &, const SearchLabel &) = default;
};

class SearchFilters {
 public:
  explicit SearchFilters(const LibraryServices &parts) : parts_(parts) {}

  // The eleven quick filters, described in the current language.
  std::vector<Filter> GetSearchFilter();
  // The medium's labels in the current language or neutral, time labels left
  // out.
  base::Result<std::vector<SearchLabel>> GetSearchLabels(int64_t id);
  // Suggestions for the typed text; none for a blank one. Never fails.
  std::vector<Filter> GetSearchAutocomplete(std::string_view typed);
  // The same under the caller's context, which ends the reads when cancelled.
  std::vector<Filter> GetSearchAutocomplete(const base::Context &ctx, std::string_view typed);

 private:
  std::vector<Filter> Suggestions(const base::Context &ctx, std::string_view typed);

  LibraryServices parts_;
};

}  // namespace brendolax::library
