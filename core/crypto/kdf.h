// Key derivations: HKDF-SHA-512 turns one key into another under a text label, and
// PBKDF2-HMAC-SHA-512 turns a password into a key. Labels, salts and counts are part of
// what every client of an account or a share must agree on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

// The password derivation's iteration count must lie in this range. Fewer iterations
// make a password cheap to guess. The count comes from the service and a login derives
// twice with it: above ten times the count in use today (about 5 s a derivation on a
// desktop core), a broken or hostile reply could hold the login or the opening of a
// share for hours, so such a count is refused rather than worked through.
inline constexpr uint64_t kMinIterations = 1'000'000;
inline constexpr uint64_t kMaxIterations = 10'000'000;

constexpr bool IsValidIterationCount(uint64_t iterations) {
  return iterations >= kMinIterations && iterations <= kMaxIterations;
}

// HKDF (RFC 5869) with SHA-512, no salt and the label as info. The base key must be at
// least 32 bytes; at most 255 * 64 bytes can be derived.
base::Result<Bytes> Hkdf(ByteView base_key, std::string_view label, size_t length);

// PBKDF2 (RFC 8018) with HMAC-SHA-512. Checks no policy: callers check the count.
base::Result<Bytes> Pbkdf2Sha512(ByteView password, ByteView salt, uint64_t iterations,
                                 size_t length);

}  // namespace brendolax::crypto
