/*
 * Parses the whole text as one signed 64-bit number with std::from_chars.
 */
#include "core/library/decimal_id.h"

#include <charconv>

#include "core/base/format.h"

namespace brendolax::library {

base::Result<int64_t> ParseDecimalId(std::string_view text) {
  // from_chars takes no plus sign.
  std::string_view digits = text;
  // The plus stays on when a minus follows, so that "+-5" is rejected instead of being read as -5.
  if (digits.starts_with('+') && !digits.substr(1).starts_with('-')) digits.remove_prefix(1);
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec == std::errc::result_out_of_range) {
    return base::Errorf("parsing %q: value out of range", text);
  }
  // Comparing end rejects trailing text, as in "12a".
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return base::Errorf("parsing %q: invalid syntax", text);
  }
  return id;
}

}  // namespace brendolax::library
