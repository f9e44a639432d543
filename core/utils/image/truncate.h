// Truncation of floating-point pixel positions to int that cannot overflow.
#pragma once

#include <cmath>
#include <limits>

namespace brendolax::utils {

// `v` truncated toward zero, saturated at the limits of int; NaN is 0.
inline int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(std::fmin(std::fmax(v, kMin), kMax)));
}

}  // namespace brendolax::utils
