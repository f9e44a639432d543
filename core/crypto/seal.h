// The sealed blob: the one format of every encrypted byte array the system stores or
// sends, and the one every client of an account or a share must read.
//
//   nonce (12 random bytes) | AES-GCM ciphertext (as long as the plain data) | tag (16)
//
// No header, version, key id or length; no additional authenticated data. The key's
// length picks AES-128, -192 or -256 (every key the system makes is 32 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/crypto/aes_gcm.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

// How much longer a sealed blob is than its plain data.
inline constexpr size_t kSealOverhead = kNonceSize + kTagSize;

// GCM's limit on the data sealed under one nonce: 2^32 - 2 blocks of 16 bytes.
inline constexpr int64_t kMaxSealSize = (int64_t{1} << 36) - 32;

// Seals `plain` under a fresh nonce.
base::Result<Bytes> Encrypt(ByteView plain, ByteView key);

// Opens a sealed blob; never returns bytes whose tag did not match.
base::Result<Bytes> Decrypt(ByteView sealed, ByteView key);

// Seals exactly `size` bytes of `source`, which must then be at its end. The blob is
// filled piece by piece from a small buffer, so a whole file is held in memory once and
// its bytes are written there once.
base::Result<Bytes> EncryptReaderWithSize(base::Reader& source, int64_t size, ByteView key);

// Seals exactly `size` bytes of `source` under `nonce` without holding them: each piece
// is read into `buffer`, sealed there and handed to `sink`, and the tag is the result.
// A source of the same bytes is cut into the same pieces whenever the buffer has the same
// size. The errors are those of EncryptReaderWithSize; a sink's error ends the sealing.
base::Result<std::array<uint8_t, kTagSize>> SealPieces(
    base::Reader& source, int64_t size, ByteView key, std::span<const uint8_t, kNonceSize> nonce,
    std::span<uint8_t> buffer, const std::function<base::Result<>(ByteView)>& sink);

}  // namespace brendolax::crypto
