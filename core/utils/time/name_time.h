// Capture times recovered from file names of cameras, phones and messengers:
// IMG_20210315_142530.jpg, 20210315-A.jpg, "Foto 15.03.21 um 14.25".
#pragma once

#include <optional>
#include <string_view>

#include "core/base/time.h"

namespace brendolax::utils {

// The date and time written in the name, read as UTC wall-clock values (the caller
// gives them their zone), or nothing. Three patterns are tried in order, each on its
// leftmost match only: date and time; a date directly before "-X"/"_X" (a capital
// letter) or a known extension, at midnight; day.month.two-digit-year with a dotted
// time. A match whose fields are out of range, or whose day does not exist in its
// month, does not count and the next pattern is tried.
std::optional<base::Time> ExtractTimeFromName(std::string_view name);

}  // namespace brendolax::utils
