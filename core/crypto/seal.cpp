#include "core/crypto/seal.h"

#include <algorithm>
#include <memory>
#include <span>

#include "core/base/format.h"
#include "core/crypto/nonce.h"

namespace brendolax::crypto {

namespace {

base::Error EmptyData() { return base::Error("must not encrypt empty data"); }

// What sealing `size` bytes of a stream under `key` requires, checked before anything
// is read or allocated.
base::Result<AesGcm> SealableStream(int64_t size, ByteView key) {
  if (size <= 0) return EmptyData();
  const AesGcm gcm = BX_TRY(AesGcm::New(key));
  if (size > kMaxSealSize) {
    return base::Errorf("cannot seal %d bytes: AES-GCM seals at most %d", size, kMaxSealSize);
  }
  return gcm;
}

// Small enough to stay in the second-level cache while it is sealed and copied out.
constexpr size_t kPieceSize = 256 * 1024;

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

base::Result<std::array<uint8_t, kTagSize>> SealPieces(
    base::Reader& source, int64_t size, ByteView key, std::span<const uint8_t, kNonceSize> nonce,
    std::span<uint8_t> buffer, const std::function<base::Result<>(ByteView)>& sink) {
  const AesGcm gcm = BX_TRY(SealableStream(size, key));
  GcmSealer sealer = BX_TRY(GcmSealer::Start(gcm, nonce));
  for (int64_t left = size; left > 0;) {
    const auto piece = buffer.first(static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
    if (auto read = base::ReadFull(source, piece); !read) {
      return base::Errorf("could not read %d plaintext bytes: %w", size, read.error());
    }
    BX_TRY(sealer.Update(piece, piece));
    BX_TRY(sink(piece));
    left -= static_cast<int64_t>(piece.size());
  }
  uint8_t probe;
  if (auto extra = source.Read({&probe, 1}); !extra || *extra != 0) {
    return base::Errorf("source larger than expected %d bytes", size);
  }
  std::array<uint8_t, kTagSize> tag;
  BX_TRY(sealer.Finish(tag));
  return tag;
}

base::Result<Bytes> EncryptReaderWithSize(base::Reader& source, int64_t size, ByteView key) {
  // Checked before the allocation, which would otherwise fail or be refused later.
  BX_TRY(SealableStream(size, key));
  Bytes blob;
  // Only reserved: the pieces are appended, so no byte is written twice (a resize would
  // fill the whole blob with zeros first).
  blob.reserve(static_cast<size_t>(size) + kSealOverhead);
  blob.resize(kNonceSize);
  const std::span<uint8_t, kNonceSize> nonce(blob.data(), kNonceSize);
  BX_TRY(DrawNonce(nonce));
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kPieceSize);
  const auto tag =
      BX_TRY(SealPieces(source, size, key, nonce, {buffer.get(), kPieceSize}, [&](ByteView piece) {
        blob.insert(blob.end(), piece.begin(), piece.end());
        return base::Ok();
      }));
  blob.insert(blob.end(), tag.begin(), tag.end());
  return blob;
}

}  // namespace brendolax::crypto
