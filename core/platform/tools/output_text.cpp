/*
 * Searches for the six ASCII white space characters alone, so any other byte counts as text.
 */
#include "core/platform/tools/output_text.h"

namespace brendolax::platform {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  const size_t first = s.find_first_not_of(kSpace);
  // Blank input ends here, since substr would throw for a start of npos.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> fields;
  for (size_t at = s.find_first_not_of(kSpace); at != std::string_view::npos;) {
    const size_t end = s.find_first_of(kSpace, at);
    // For the last word `end` is npos and the length is far too large; substr cuts it to what is
    // left.
    fields.emplace_back(s.substr(at, end - at));
    at = end == std::string_view::npos ? end : s.find_first_not_of(kSpace, end);
  }
  return fields;
}

}  // namespace brendolax::platform
