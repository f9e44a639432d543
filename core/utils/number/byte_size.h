// Byte counts as text for people: base 1024, one decimal below 10 of a unit.
//
//   FormatBytes(1536) == "1.5 kB", FormatBytes(1000000) == "977 kB"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brendolax::utils {

// `n` in the largest unit of `units` (powers of `base`) that it reaches, rounded to one
// decimal with halves up; the decimal is shown only below 10 and when not zero. Counts
// up to 9 (and negative ones) stay in the first unit, written as an integer.
std::string HumanBytes(int64_t n, std::span<const std::string_view> units, double base);

// HumanBytes with "B", "kB", "MB", "GB", "TB", "PB", "EB" and base 1024: the form of
// every byte count the user sees.
std::string FormatBytes(int64_t n);

}  // namespace brendolax::utils
