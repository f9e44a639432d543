#include "core/search/face/cluster_params.h"

#include <algorithm>
#include <cmath>

namespace brendolax::face {

int DefaultMinDensity(int64_t n) {
  if (n <= 0) return 2;
  // ln(n) times 1 / ln(10), as the stored settings were derived; log10 could differ in
  // the last bit at powers of ten.
  const double t = std::log(static_cast<double>(n)) * 0.4342944819032518;
  return std::max(2, static_cast<int>(std::trunc(t)) + 1);
}

double DynamicThreshold(int64_t n) { return 0.598 + 1 / (std::log2(static_cast<double>(n)) + 5); }

}  // namespace brendolax::face
