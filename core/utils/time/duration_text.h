// A length in seconds as a duration text ("1m5s").
#pragma once

#include <string>

namespace brendolax::utils {

// The whole seconds of `seconds` (truncated toward zero) in the notation of
// base::FormatDuration: 65.9 is "1m5s". Values beyond a duration's range are clamped and
// a NaN is zero.
std::string FormatDuration(float seconds);

}  // namespace brendolax::utils
