/*
 * Small numeric helpers; NormalizeVector works in place, while the others return new values.
 */
#include "core/utils/number/vectors.h"

#include <cmath>

namespace brendolax::utils {

std::vector<float> ZeroVector(size_t n) { return std::vector<float>(n, 0.0f); }

void NormalizeVector(std::span<float> v) {
  float sum = 0;
  for (const float x : v) sum += x * x;
  const float length = std::sqrt(sum);
  for (float& x : v) x /= length;
}

double SquaredEuclideanDistance(std::span<const float> a, std::span<const float> b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The difference is a float and is widened afterwards; only the square and the sum are
    // computed in double.
    const double d = static_cast<double>(b[i] - a[i]);
    sum += d * d;
  }
  return sum;
}

int64_t IntPow(int64_t base, int exponent) {
  // Unsigned, so that a result too large for int64 wraps instead of being undefined.
  uint64_t result = static_cast<uint64_t>(base);
  // The result starts at the base, so exponent - 1 multiplications remain: 32 to the power 2 takes
  // one.
  for (int i = 1; i < exponent; ++i) result *= static_cast<uint64_t>(base);
  return static_cast<int64_t>(result);
}

}  // namespace brendolax::utils
