#include "core/utils/number/id_list.h"

#include <charconv>

#include "core/base/format.h"

namespace brendolax::utils {

namespace {

base::Result<int64_t> ParseInt64(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  // from_chars takes a minus sign itself but no plus; a second sign is refused.
  if (digits.starts_with('+') || (s.starts_with('+') && digits.starts_with('-'))) digits = {};
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    return base::Errorf("parsing %q: invalid syntax", s);
  }
  if (ec == std::errc::result_out_of_range) {
    return base::Errorf("parsing %q: value out of range", s);
  }
  return value;
}

}  // namespace

base::Result<std::vector<int64_t>> IDListFromString(std::string_view text) {
  std::vector<int64_t> ids;
  // Every "," starts a new part, so the empty text is one empty part.
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view s =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    auto id = ParseInt64(s);
    if (!id) return base::Errorf("could not parse id %s: %w", s, id.error());
    ids.push_back(*id);
    if (comma == std::string_view::npos) return ids;
    start = comma + 1;
  }
}

}  // namespace brendolax::utils
