// A file sealed for upload without ever being held whole, so that the memory of a
// transfer does not grow with the file (nor pays for fresh pages of its size).
//
// Sealing reads the plain bytes once, piece by piece, and keeps only the sealed size, the
// XXH3-64 of the sealed bytes (the checksum the service is given) and a hash of each
// sealed piece. Each try then seals the source again under the same key and nonce, which
// gives the same bytes: nonce, cipher text, tag, exactly what sealing the whole file at
// once gives. Should the source change between the two, the try stops at the first piece
// whose sealed bytes differ, before they are handed on, so no two different texts ever
// leave under one nonce; a source that ends early or goes on past its size has changed
// too, and so has one whose size changed while it was sealed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/io.h"
#include "core/crypto/aes_gcm.h"
#include "core/crypto/bytes.h"
#include "core/crypto/seal.h"
#include "core/media/read_closer_with_size.h"

namespace brendolax::upload {

// What sealing adds to a file's size, in the signed sizes the service's records use.
inline constexpr int64_t kSealOverheadBytes = static_cast<int64_t>(crypto::kSealOverhead);

// A source that no longer yields the bytes it was sealed from, or changed while it was.
const base::Error& ErrSourceChanged();

class SealedSource {
 public:
  // Seals all of the source's Size() bytes with `key` (32 bytes) under a fresh nonce; the
  // source must be at its first byte. Fails with the sealing's errors ("must not encrypt
  // empty data", a short or long source) or the context's, checked between pieces.
  static base::Result<std::unique_ptr<SealedSource>> Seal(const base::Context& ctx,
                                                          media::ReadCloserWithSizePtr source,
                                                          crypto::ByteView key);
  // Closes the source.
  ~SealedSource();
  SealedSource(const SealedSource&) = delete;
  SealedSource& operator=(const SealedSource&) = delete;

  // The plain size plus 28.
  int64_t size() const { return plain_size_ + kSealOverheadBytes; }
  uint64_t checksum() const { return checksum_; }

  // The sealed bytes of one try.
  class Body : public base::Reader {
   public:
    // True once a read failed (the source could not be read, or changed): no later try
    // can succeed either.
    virtual bool Failed() const = 0;
  };

  // The sealed bytes from the first, for one try: the source is rewound and sealed again.
  // One body at a time; it must not outlive this object.
  base::Result<std::unique_ptr<Body>> Open();

 private:
  class Resealer;
  SealedSource(media::ReadCloserWithSizePtr source, crypto::ByteView key)
      : source_(std::move(source)), key_(key.begin(), key.end()) {}

  media::ReadCloserWithSizePtr source_;
  crypto::Bytes key_;
  int64_t plain_size_ = 0;
  std::array<uint8_t, crypto::kNonceSize> nonce_{};
  std::array<uint8_t, crypto::kTagSize> tag_{};
  std::vector<uint64_t> piece_hashes_;
  uint64_t checksum_ = 0;
};

}  // namespace brendolax::upload
