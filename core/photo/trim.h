// Surrounding white space removed, as the metadata rules trim texts.
#pragma once

#include <string_view>

namespace brendolax::photo {

inline std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace brendolax::photo
