// The secure random source (OpenSSL's DRBG, safe to use from any number of threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

// Every key the system makes is this long.
inline constexpr size_t kKeySize = 32;

// Fills `out` with random bytes.
base::Result<> FillRandom(std::span<uint8_t> out);

// `size` fresh random bytes, such as a new collection or medium key.
base::Result<Bytes> RandomBytes(size_t size);

}  // namespace brendolax::crypto
