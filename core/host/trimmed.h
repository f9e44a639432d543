// Query texts from shells and widgets arrive with stray blanks and line breaks.
#pragma once

#include <string_view>

namespace brendolax::host {

inline std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace brendolax::host
