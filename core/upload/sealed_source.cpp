/*
 * Turns a plain file into its sealed bytes twice: Seal() runs through the source once to learn the
 * checksum, the tag and a hash per piece, and Open() gives a reader that rewinds the source and
 * produces those bytes again on demand. Both passes share the key, the nonce and the piece size,
 * which is why the second can be checked against the first. The reader works on the SealedSource's
 * own source, so a second one opened meanwhile would move the first one's position.
 */
#include "core/upload/sealed_source.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/crypto/nonce.h"
#include "core/crypto/seal.h"

namespace brendolax::upload {

namespace {

// Small enough to stay in the second-level cache while a piece is read, sealed, hashed
// and handed on; the hashes of a 2 GB file take 64 KiB.
constexpr size_t kPieceSize = 256 * 1024;

}  // namespace

const base::Error& ErrSourceChanged() {
  static const base::Error e("upload source changed while it was read");
  return e;
}

// Seals the source again as a stream: the nonce, each piece as it is sealed, the tag.
class SealedSource::Resealer : public SealedSource::Body {
 public:
  static base::Result<std::unique_ptr<Resealer>> Start(SealedSource& sealed) {
    if (auto reset = sealed.source_->Reset(); !reset) {
      return base::Errorf("could not rewind upload source: %w", reset.error());
    }
    const crypto::AesGcm gcm = BX_TRY(crypto::AesGcm::New(sealed.key_));
    crypto::GcmSealer sealer = BX_TRY(crypto::GcmSealer::Start(gcm, sealed.nonce_));
    return std::unique_ptr<Resealer>(new Resealer(sealed, std::move(sealer)));
  }

  bool Failed() const override { return failed_; }

  // Fills the buffer across stage borders and returns fewer bytes only at the end. With a 64 KiB
  // buffer the first call gives the 12 nonce bytes and 65524 of the first piece. On an error the
  // bytes already copied by this call are not reported.
  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    size_t given = 0;
    while (given < buffer.size()) {
      if (pending_.empty()) {
        if (auto refilled = Refill(); !refilled) {
          failed_ = true;
          return refilled.error();
        }
        // Refill leaves nothing pending only in the last stage, so a count of 0 means the end.
        if (pending_.empty()) break;
      }
      const size_t n = std::min(pending_.size(), buffer.size() - given);
      std::memcpy(buffer.data() + given, pending_.data(), n);
      pending_ = pending_.subspan(n);
      given += n;
    }
    return given;
  }

 private:
  enum class Stage { kNonce, kBody, kDone };

  Resealer(SealedSource& sealed, crypto::GcmSealer sealer)
      : sealed_(sealed),
        sealer_(std::move(sealer)),
        buffer_(std::make_unique_for_overwrite<uint8_t[]>(kPieceSize)),
        left_(sealed.plain_size_) {}

  // Called only once pending_ is used up. That matters because pending_ may point into buffer_,
  // which the next piece overwrites.
  base::Result<> Refill() {
    switch (stage_) {
      case Stage::kNonce:
        pending_ = sealed_.nonce_;
        stage_ = Stage::kBody;
        return base::Ok();
      case Stage::kBody:
        if (left_ > 0) return SealNextPiece();
        // The tag is handed on only after the source proved to end here and to give the same tag.
        BX_TRY(CheckEnd());
        pending_ = sealed_.tag_;
        stage_ = Stage::kDone;
        return base::Ok();
      case Stage::kDone:
        return base::Ok();
    }
    return base::Ok();
  }

  base::Result<> SealNextPiece() {
    // The last piece is the remainder: 600 KiB gives pieces of 256, 256 and 88 KiB.
    const std::span<uint8_t> piece(buffer_.get(),
                                   static_cast<size_t>(std::min<int64_t>(left_, kPieceSize)));
    if (auto read = base::ReadFull(*sealed_.source_, piece); !read) {
      // A file that ends early has shrunk since it was sealed.
      if (read.error().Is(base::ErrUnexpectedEof())) return ErrSourceChanged();
      return base::Errorf("could not read %d plaintext bytes: %w", sealed_.plain_size_,
                          read.error());
    }
    BX_TRY(sealer_.Update(piece, piece));
    // The piece was sealed in place, so this hashes cipher text, as Seal() did. pending_ is set
    // only after the match, which keeps a differing piece from reaching the reader's caller.
    if (next_piece_ >= sealed_.piece_hashes_.size() ||
        crypto::Xxh3(piece) != sealed_.piece_hashes_[next_piece_]) {
      return ErrSourceChanged();
    }
    ++next_piece_;
    left_ -= static_cast<int64_t>(piece.size());
    pending_ = piece;
    return base::Ok();
  }

  base::Result<> CheckEnd() {
    // Asks for one byte more than the plain size; getting it means that the source has grown.
    uint8_t probe;
    auto extra = sealed_.source_->Read({&probe, 1});
    if (!extra) {
      return base::Errorf("could not read past %d plaintext bytes: %w", sealed_.plain_size_,
                          extra.error());
    }
    if (*extra != 0) return ErrSourceChanged();
    std::array<uint8_t, crypto::kTagSize> tag;
    BX_TRY(sealer_.Finish(tag));
    if (tag != sealed_.tag_) return ErrSourceChanged();
    return base::Ok();
  }

  SealedSource& sealed_;
  crypto::GcmSealer sealer_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t left_;
  size_t next_piece_ = 0;
  Stage stage_ = Stage::kNonce;
  std::span<const uint8_t> pending_;
  bool failed_ = false;
};

base::Result<std::unique_ptr<SealedSource>> SealedSource::Seal(const base::Context& ctx,
                                                               media::ReadCloserWithSizePtr source,
                                                               crypto::ByteView key) {
  std::unique_ptr<SealedSource> sealed(new SealedSource(std::move(source), key));
  sealed->plain_size_ = sealed->source_->Size();
  BX_TRY(crypto::DrawNonce(sealed->nonce_));
  crypto::Xxh3Stream checksum;
  // The checksum must take the nonce, the pieces and the tag in the order in which a body yields
  // them.
  checksum.Update(sealed->nonce_);
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kPieceSize);
  auto tag =
      crypto::SealPieces(*sealed->source_, sealed->plain_size_, sealed->key_, sealed->nonce_,
                         {buffer.get(), kPieceSize}, [&](crypto::ByteView piece) -> base::Result<> {
                           if (auto err = ctx.Err()) return *err;
                           checksum.Update(piece);
                           sealed->piece_hashes_.push_back(crypto::Xxh3(piece));
                           return base::Ok();
                         });
  if (!tag) {
    // A source that grew or shrank while it was read.
    if (sealed->source_->Size() != sealed->plain_size_) {
      return base::Errorf("%s: %w", tag.error().Message(), ErrSourceChanged());
    }
    return tag.error();
  }
  sealed->tag_ = *tag;
  checksum.Update(sealed->tag_);
  sealed->checksum_ = checksum.Digest();
  return sealed;
}

SealedSource::~SealedSource() { (void)source_->Close(); }

base::Result<std::unique_ptr<SealedSource::Body>> SealedSource::Open() {
  return BX_TRY(Resealer::Start(*this));
}

}  // namespace brendolax::upload
