// Uniform random integers below a bound, from the operating system's cryptographic
// random source: the decoy cells must not be predictable by the endpoint.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/error.h"

namespace brendolax::geocoding {

// A draw r with 0 <= r < bound (bound > 0).
using RandomBelow = std::function<base::Result<uint64_t>(uint64_t bound)>;

// Rejection sampling over the secure random source, so that every value is equally
// likely.
base::Result<uint64_t> SecureRandomBelow(uint64_t bound);

}  // namespace brendolax::geocoding
