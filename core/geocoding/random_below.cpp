#include "core/geocoding/random_below.h"

#include <cstring>
#include <limits>

#include "core/crypto/random.h"

namespace brendolax::geocoding {

base::Result<uint64_t> SecureRandomBelow(uint64_t bound) {
  // The largest multiple of `bound` that 64 bits hold; draws at or above it are retried.
  const uint64_t limit =
      std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
  for (;;) {
    uint64_t r = 0;
    BX_TRY(crypto::FillRandom({reinterpret_cast<uint8_t*>(&r), sizeof r}));
    if (r < limit) return r % bound;
  }
}

}  // namespace brendolax::geocoding
