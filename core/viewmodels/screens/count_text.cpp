/*
 * Shortens a count by testing its range from the largest unit down.
 */
#include "core/viewmodels/screens/count_text.h"

#include <fmt/format.h>

namespace brendolax::screens {

std::string FormatCount(int32_t count) {
  const int64_t n = count < 0 ? 0 : count;
  if (n >= 1'000'000) return fmt::format("{:.1f}M", static_cast<double>(n) / 1'000'000);
  if (n >= 10'000) return fmt::format("{}k", n / 1000);
  if (n >= 1'000) {
    // 1,249 gives 12 tenths, "1.2k"; 1,250 gives 13, "1.3k"; 9,950 gives 100, "10.0k".
    const int64_t tenths = (n + 50) / 100;
    return fmt::format("{}.{}k", tenths / 10, tenths % 10);
  }
  return std::to_string(n);
}

}  // namespace brendolax::screens
