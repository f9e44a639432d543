/*
 * Turns byte counts into short text by taking a logarithm to pick the unit, then dividing and
 * rounding.
 */
#include "core/utils/number/byte_size.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace brendolax::utils {

std::string HumanBytes(int64_t n, std::span<const std::string_view> units, double base) {
  // Returning early also keeps zero and negative counts away from the logarithm.
  if (n <= 9) return fmt::format("{} {}", n, units.front());
  const double size = static_cast<double>(n);
  const auto exponent = static_cast<size_t>(std::floor(std::log(size) / std::log(base)));
  const size_t unit = std::min(exponent, units.size() - 1);
  // 1536 / 1024 = 1.5 stays 1.5; 1000000 / 1024 = 976.56 becomes 976.6, printed as 977.
  const double value = std::floor(size / std::pow(base, static_cast<double>(unit)) * 10 + 0.5) / 10;
  if (value < 10 && value != std::floor(value)) {
    return fmt::format("{:.1f} {}", value, units[unit]);
  }
  return fmt::format("{:.0f} {}", value, units[unit]);
}

std::string FormatBytes(int64_t n) {
  static constexpr std::string_view kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  return HumanBytes(n, kUnits, 1024);
}

}  // namespace brendolax::utils
