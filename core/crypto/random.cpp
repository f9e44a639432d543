/*
 * Fills buffers from OpenSSL's generator and passes its failure on as an error.
 */
#include "core/crypto/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "core/crypto/openssl_error.h"

namespace brendolax::crypto {

base::Result<> FillRandom(std::span<uint8_t> out) {
  while (!out.empty()) {
    // RAND_bytes takes an int length, so a longer span needs several rounds.
    const size_t n = std::min<size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
      return OpenSslError("secure random source failed");
    }
    out = out.subspan(n);
  }
  return base::Ok();
}

base::Result<Bytes> RandomBytes(size_t size) {
  Bytes out(size);
  BX_TRY(FillRandom(out));
  return out;
}

}  // namespace brendolax::crypto
