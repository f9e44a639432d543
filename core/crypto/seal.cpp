#include "core/crypto/seal.h"

#include <span>

#include "core/base/format.h"
#include "core/crypto/nonce.h"

namespace brendolax::crypto {

namespace {

base::Error EmptyData() { return base::Error("must not encrypt empty data"); }

// Draws the nonce into the blob's first bytes and seals the `size` bytes behind it,
// which are already in place, appending the tag inside the reserved capacity.
base::Result<> SealBehindNonce(const AesGcm& gcm, Bytes& blob, size_t size) {
  const std::span<uint8_t, kNonceSize> nonce(blob.data(), kNonceSize);
  BX_TRY(DrawNonce(nonce));
  blob.resize(kNonceSize + size + kTagSize);
  const std::span<uint8_t> body(blob.data() + kNonceSize, size);
  BX_TRY(gcm.Seal(nonce, body, body,
                  std::span<uint8_t, kTagSize>(blob.data() + kNonceSize + size, kTagSize)));
  return base::Ok();
}

}  // namespace

base::Result<Bytes> Encrypt(ByteView plain, ByteView key) {
  if (plain.empty()) return EmptyData();
  if (key.empty()) return base::Error("must not encrypt with empty key");
  const AesGcm gcm = BX_TRY(AesGcm::New(key));
  Bytes blob;
  blob.reserve(plain.size() + kSealOverhead);
  blob.resize(kNonceSize);
  blob.insert(blob.end(), plain.begin(), plain.end());
  BX_TRY(SealBehindNonce(gcm, blob, plain.size()));
  return blob;
}

base::Result<Bytes> Decrypt(ByteView sealed, ByteView key) {
  const AesGcm gcm = BX_TRY(AesGcm::New(key));
  if (sealed.size() < kNonceSize) return base::Error("invalid data to decrypt");
  const ByteView rest = sealed.subspan(kNonceSize);
  if (rest.size() < kTagSize) return ErrAuthentication();
  const size_t size = rest.size() - kTagSize;
  Bytes plain(size);
  BX_TRY(gcm.Open(std::span<const uint8_t, kNonceSize>(sealed.data(), kNonceSize), rest.first(size),
                  std::span<const uint8_t, kTagSize>(rest.data() + size, kTagSize), plain));
  return plain;
}

base::Result<Bytes> EncryptReaderWithSize(base::Reader& source, int64_t size, ByteView key) {
  if (size <= 0) return EmptyData();
  const AesGcm gcm = BX_TRY(AesGcm::New(key));
  // Checked before the allocation, which would otherwise fail or be refused later.
  if (size > kMaxSealSize) {
    return base::Errorf("cannot seal %d bytes: AES-GCM seals at most %d", size, kMaxSealSize);
  }
  const auto plain_size = static_cast<size_t>(size);
  Bytes blob;
  blob.reserve(plain_size + kSealOverhead);
  blob.resize(kNonceSize + plain_size);
  if (auto read = base::ReadFull(source, std::span(blob).subspan(kNonceSize)); !read) {
    return base::Errorf("could not read %d plaintext bytes: %w", size, read.error());
  }
  uint8_t probe;
  if (auto extra = source.Read({&probe, 1}); !extra || *extra != 0) {
    return base::Errorf("source larger than expected %d bytes", size);
  }
  BX_TRY(SealBehindNonce(gcm, blob, plain_size));
  return blob;
}

}  // namespace brendolax::crypto
