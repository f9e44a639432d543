// The clustering parameters as functions of the number of faces.
#pragma once

#include <cstdint>

namespace brendolax::face {

// max(2, the decimal logarithm of n truncated + 1): the number of decimal digits of n,
// never less than 2; 2 for zero and negative n.
int DefaultMinDensity(int64_t n);

// 0.598 + 1 / (log2(n) + 5): the greatest distance between neighbours among n faces.
double DynamicThreshold(int64_t n);

}  // namespace brendolax::face
