/*
 * Splits a coordinate's absolute value into whole degrees, whole minutes and fractional seconds,
 * and lets the hemisphere letter carry the sign.
 */
#include "core/utils/number/coordinates.h"

#include <fmt/format.h>

#include <cmath>

namespace brendolax::utils {

std::string ToDMS(bool is_latitude, double value) {
  const double a = std::abs(value);
  const double degrees = std::trunc(a);
  const double fraction = a - degrees;
  const double minutes = std::trunc(fraction * 60);
  // For 48.2082 the fraction 0.2082 gives 12.492 minutes, so 12 whole ones, and the remaining
  // 0.492 gives 29.52 seconds.
  const double seconds = (fraction * 60 - minutes) * 60;
  const char* hemisphere = is_latitude ? (value >= 0 ? "N" : "S") : (value >= 0 ? "E" : "W");
  return fmt::format("{}°{}'{:.2f}\"{}", static_cast<int64_t>(degrees),
                     static_cast<int64_t>(minutes), seconds, hemisphere);
}

std::string FormatLatLong(double latitude, double longitude) {
  return ToDMS(true, latitude) + ToDMS(false, longitude);
}

}  // namespace brendolax::utils
