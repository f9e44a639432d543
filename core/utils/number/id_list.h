// Lists of row identifiers as text: decimal numbers joined by ",".
#pragma once

#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::utils {

// The numbers of "1,2,3". Every part must be a whole decimal int64 (an optional sign,
// no blanks): the first that is not fails with "could not parse id %s: %w". The empty
// text fails too.
base::Result<std::vector<int64_t>> IDListFromString(std::string_view text);

// The texts in order with `separator` between them; empty for none.
template <std::ranges::input_range R>
std::string Join(const R& parts, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += separator;
    out += std::string_view(part);
    first = false;
  }
  return out;
}

}  // namespace brendolax::utils
