// Counts as short texts for stage labels: 999, 1.2k, 12k, 1.2M.
#pragma once

#include <cstdint>
#include <string>

namespace brendolax::screens {

// A negative count shows as 0. From 1,000 on, thousands with one decimal (rounded, halves
// up); from 10,000 on, whole thousands (cut); from 1,000,000 on, millions with one decimal.
std::string FormatCount(int32_t count);

}  // namespace brendolax::screens
