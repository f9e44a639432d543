/*
 * Looks a name up in a fixed list by exact, case-sensitive comparison, so an empty name or a mere
 * prefix is unknown.
 */
#include "core/webservice/representations.h"

#include <algorithm>
#include <array>

namespace brendolax::webservice {

bool IsKnownRepresentation(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kNames{"orig",  "1920le",    "250h",
                                                          "150sq", "live_orig", "live_web"};
  return std::ranges::find(kNames, name) != kNames.end();
}

}  // namespace brendolax::webservice
