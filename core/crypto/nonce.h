// Fresh GCM nonces from the secure random source.
//
// A call to the random source costs more than sealing a small blob, so each thread
// draws random bytes for many nonces at once and hands them out in order. Nonces are
// public (they lead every sealed blob), so holding them ahead is safe; a forked child
// never reuses its parent's bytes, which would repeat a nonce under the same key.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/error.h"
#include "core/crypto/aes_gcm.h"

namespace brendolax::crypto {

base::Result<> DrawNonce(std::span<uint8_t, kNonceSize> nonce);

}  // namespace brendolax::crypto
