#include "core/utils/time/duration_text.h"

#include <algorithm>
#include <cmath>

#include "core/base/time.h"

namespace brendolax::utils {

std::string FormatDuration(float seconds) {
  // The longest whole-second span a nanosecond count can hold.
  constexpr double kLimit = 9'223'372'036.0;
  const double whole =
      std::isnan(seconds) ? 0 : std::clamp(std::trunc(double{seconds}), -kLimit, kLimit);
  return base::FormatDuration(base::seconds(static_cast<int64_t>(whole)));
}

}  // namespace brendolax::utils
