// AES in GCM mode with the standard 12-byte nonce and 16-byte tag, and no additional
// authenticated data: the cipher of every sealed blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/base/error.h"
#include "core/crypto/bytes.h"

typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace brendolax::crypto {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// The key length is not one of AES's (16, 24 or 32 bytes).
const base::Error& ErrInvalidKeySize();
// A sealed blob that does not open with the key: another key, a changed byte or a
// truncated blob.
const base::Error& ErrAuthentication();

class GcmSealer;

class AesGcm {
 public:
  // The cipher for this key, or an error wrapping ErrInvalidKeySize. The key is
  // referenced, not copied: it must outlive the cipher.
  static base::Result<AesGcm> New(ByteView key);

  // Encrypts `plain` into `cipher_text` (the same size; the two may be the same
  // memory) and writes the tag.
  base::Result<> Seal(std::span<const uint8_t, kNonceSize> nonce, ByteView plain,
                      std::span<uint8_t> cipher_text, std::span<uint8_t, kTagSize> tag) const;

  // Decrypts and checks the tag; fails with ErrAuthentication when it does not match,
  // in which case `plain` holds nothing the caller may use.
  base::Result<> Open(std::span<const uint8_t, kNonceSize> nonce, ByteView cipher_text,
                      std::span<const uint8_t, kTagSize> tag, std::span<uint8_t> plain) const;

 private:
  friend class GcmSealer;
  AesGcm(const EVP_CIPHER* cipher, ByteView key) : cipher_(cipher), key_(key) {}
  const EVP_CIPHER* cipher_;
  ByteView key_;
};

// Seals one message piece by piece, for data too large to hold at once: the pieces'
// cipher texts in order, and then the tag, are exactly what Seal gives for the whole
// message under the same key and nonce.
class GcmSealer {
 public:
  // The key of `gcm` must outlive the sealer.
  static base::Result<GcmSealer> Start(const AesGcm& gcm,
                                       std::span<const uint8_t, kNonceSize> nonce);

  // Encrypts the next piece into `cipher_text` (the same size; may be the same memory).
  base::Result<> Update(ByteView plain, std::span<uint8_t> cipher_text);
  // Ends the message; no piece may follow.
  base::Result<> Finish(std::span<uint8_t, kTagSize> tag);

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const;
  };
  explicit GcmSealer(EVP_CIPHER_CTX* ctx) : ctx_(ctx) {}
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
};

}  // namespace brendolax::crypto
