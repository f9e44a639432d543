// The names under which shells ask for the grid's built-in views, as a filter event or
// as the parameter of the route "/maingrid/<filter>", and the comparison of contexts.
#pragma once

#include <string>
#include <string_view>

#include "core/db/repo/grid_source.h"

namespace brendolax::viewmodels {

// "liked", "hidden", "trashed" and "on_this_day" give their built-in query ids,
// "mainGrid" and "" the timeline (""); any other text is taken as the query id itself,
// which the repository binds as a value, never as statement text.
std::string LegacyFilterToQuery(std::string_view filter);

// The query id as the repository reads it: without surrounding white space.
std::string_view TrimQuery(std::string_view query);

// The same query text, byte for byte, and the same album.
inline bool SameGridContext(const db::GridContext& a, const db::GridContext& b) {
  return a.query == b.query && a.collection_id == b.collection_id;
}

}  // namespace brendolax::viewmodels
