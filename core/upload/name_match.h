// Matching the representation names of the service's answers, which may spell a
// name in another case than the upload announced it.
#pragma once

#include <strings.h>

#include <string>
#include <string_view>

namespace brendolax::upload {

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The entry of `map` (keyed by text) whose key equals `name`, exactly first,
// else without regard to case; null when there is none.
template <class Map>
auto FindIgnoringCase(const Map& map, std::string_view name) -> const typename Map::value_type* {
  if (auto it = map.find(std::string(name)); it != map.end()) return &*it;
  for (const auto& entry : map) {
    if (EqualIgnoringCase(entry.first, name)) return &entry;
  }
  return nullptr;
}

}  // namespace brendolax::upload
