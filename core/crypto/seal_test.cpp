/*
 * Checks sealing and opening against each other, together with the exact sizes, the error texts
 * and the order in which bad arguments are refused. The stream tests share ten bytes of plain
 * data, mostly read through a ChunkedReader whose short reads do not line up with the pieces being
 * sealed. The last test fixes the nonce, since only then can two sealings of the same data be
 * compared byte for byte. Many expectations are literal messages, so rewording an error means
 * changing them here too.
 */
#include "core/crypto/seal.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/crypto/testing/readers.h"

namespace brendolax::crypto {
namespace {

using testing::ChunkedReader;

const Bytes kKey(32, 0x42);
const Bytes kOtherKey(32, 0x43);

TEST(SealTest, OneByteSealsToTwentyNineBytesWithAFreshNonceEachTime) {
  const Bytes plain = {0x7A};
  const Bytes first = Encrypt(plain, kKey).value();
  const Bytes second = Encrypt(plain, kKey).value();
  // 12 nonce bytes, 1 of ciphertext and 16 of tag make 29.
  EXPECT_EQ(first.size(), 29u);
  // Data and key are the same, so only the nonce can make the blobs differ.
  EXPECT_NE(first, second);
  EXPECT_EQ(Decrypt(first, kKey).value(), plain);
  EXPECT_EQ(Decrypt(second, kKey).value(), plain);
}

TEST(SealTest, EveryAesKeySizeRoundTrips) {
  const Bytes plain = ToBytes("a collection name");
  for (size_t size : {16, 24, 32}) {
    const Bytes key(size, 0x11);
    const Bytes sealed = Encrypt(plain, key).value();
    EXPECT_EQ(sealed.size(), plain.size() + kSealOverhead);
    EXPECT_EQ(Decrypt(sealed, key).value(), plain) << size;
  }
}

TEST(SealTest, EncryptRefusesEmptyDataBeforeAnEmptyKeyAndBadKeySizes) {
  struct Case {
    Bytes plain, key;
    std::string error;
  };
  // The first row has two faults, empty data and an empty key, and pins that the data is reported.
  // The last gets past both emptiness checks and fails on the key's length.
  const Case cases[] = {
      {{}, {}, "must not encrypt empty data"},
      {{}, kKey, "must not encrypt empty data"},
      {{1}, {}, "must not encrypt with empty key"},
      {{1}, Bytes(31), "aes: invalid key size 31"},
  };
  for (const Case& c : cases) {
    const auto sealed = Encrypt(c.plain, c.key);
    ASSERT_FALSE(sealed) << c.error;
    EXPECT_EQ(sealed.error().Message(), c.error);
  }
  EXPECT_TRUE(Encrypt(Bytes{1}, Bytes(31)).error().Is(ErrInvalidKeySize()));
}

TEST(SealTest, DecryptChecksTheKeyFirstThenTheLength) {
  EXPECT_TRUE(Decrypt({}, {}).error().Is(ErrInvalidKeySize()));
  EXPECT_TRUE(Decrypt(Bytes(40), Bytes(31)).error().Is(ErrInvalidKeySize()));
  EXPECT_EQ(Decrypt(Bytes(11), kKey).error().Message(), "invalid data to decrypt");
  // Below 12 bytes there is no whole nonce, which is malformed data. From 12 to 27 the nonce is
  // there but the 16-byte tag cannot be, and that counts as failed authentication.
  for (size_t size = 12; size < 28; ++size) {
    EXPECT_TRUE(Decrypt(Bytes(size), kKey).error().Is(ErrAuthentication())) << size;
  }
}

TEST(SealTest, AnyChangedBitOrAnotherKeyFailsAuthentication) {
  const Bytes sealed = Encrypt(ToBytes("medium key bytes"), kKey).value();
  EXPECT_TRUE(Decrypt(sealed, kOtherKey).error().Is(ErrAuthentication()));
  // The 16 plain bytes seal to 44, so the loop flips one bit in each byte of the nonce (0 to 11),
  // the ciphertext (12 to 27) and the tag (28 to 43).
  for (size_t i = 0; i < sealed.size(); ++i) {
    Bytes changed = sealed;
    changed[i] ^= 0x01;
    const auto opened = Decrypt(changed, kKey);
    ASSERT_FALSE(opened) << "byte " << i;
    EXPECT_EQ(opened.error().Message(), "message authentication failed");
  }
}

class ReaderSealTest : public ::testing::Test {
 protected:
  const Bytes plain_ = ToBytes("0123456789");
};

TEST_F(ReaderSealTest, ExactSizeSealsIntoOneAllocationThatOpens) {
  ChunkedReader source(plain_, 3);
  const Bytes sealed = EncryptReaderWithSize(source, 10, kKey).value();
  EXPECT_EQ(sealed.size(), 38u);
  // Still the 10 + 28 bytes reserved at the start; a reallocation while pieces or tag were
  // appended would normally leave a larger capacity.
  EXPECT_EQ(sealed.capacity(), 38u);
  EXPECT_EQ(Decrypt(sealed, kKey).value(), plain_);
}

TEST_F(ReaderSealTest, RefusesStreamsOfAnotherSize) {
  struct Case {
    int64_t size;
    std::string error;
  };
  // With ten bytes in the source, 11 runs out one byte early and 9 leaves one byte for the probe
  // after the last piece. 2^40 is above the limit of 2^36 - 32 and is refused before the blob is
  // reserved.
  const Case cases[] = {
      {0, "must not encrypt empty data"},
      {-1, "must not encrypt empty data"},
      {11, "could not read 11 plaintext bytes: unexpected EOF"},
      {9, "source larger than expected 9 bytes"},
      {int64_t{1} << 40, "cannot seal 1099511627776 bytes: AES-GCM seals at most 68719476704"},
  };
  for (const Case& c : cases) {
    ChunkedReader source(plain_, 4);
    const auto sealed = EncryptReaderWithSize(source, c.size, kKey);
    ASSERT_FALSE(sealed) << c.error;
    EXPECT_EQ(sealed.error().Message(), c.error);
  }
  ChunkedReader source(plain_, 4);
  // The message wraps its cause, so callers can still match the cause by identity.
  EXPECT_TRUE(EncryptReaderWithSize(source, 11, kKey).error().Is(base::ErrUnexpectedEof()));
}

TEST_F(ReaderSealTest, ReadErrorsKeepTheirCause) {
  const base::Error disk("read /photos/a.jpg: input/output error");
  // Delivers all ten bytes and then the error instead of an end, so the request for an eleventh
  // byte meets the disk error, not an unexpected EOF.
  ChunkedReader failing_early(plain_, 4, disk);
  const auto short_read = EncryptReaderWithSize(failing_early, 11, kKey);
  EXPECT_EQ(short_read.error().Message(),
            "could not read 11 plaintext bytes: read /photos/a.jpg: input/output error");
  EXPECT_TRUE(short_read.error().Is(disk));

  // A stream that fails where it should end is not known to have ended.
  ChunkedReader failing_at_end(plain_, 4, disk);
  EXPECT_EQ(EncryptReaderWithSize(failing_at_end, 10, kKey).error().Message(),
            "source larger than expected 10 bytes");
}

TEST_F(ReaderSealTest, KeyIsCheckedOnlyForItsSize) {
  ChunkedReader source(plain_, 4);
  // Encrypt has its own message for an empty key; the stream path has none, so the key reaches
  // AesGcm::New and is refused for its length.
  EXPECT_EQ(EncryptReaderWithSize(source, 10, {}).error().Message(), "aes: invalid key size 0");
}

// Pieces cut from a buffer of 4 bytes, then the tag: the layout of the whole sealed at once.
TEST_F(ReaderSealTest, PiecesAndTagAreTheWholeSealedAtOnce) {
  const std::array<uint8_t, kNonceSize> nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Bytes whole(plain_.size());
  std::array<uint8_t, kTagSize> whole_tag;
  ASSERT_TRUE(AesGcm::New(kKey).value().Seal(nonce, plain_, whole, whole_tag));

  // Reads of 3 against a buffer of 4: a full piece needs a read of 3 and another of 1, so the
  // sizes 4, 4, 2 show that pieces follow the buffer and not the reads.
  ChunkedReader source(plain_, 3);
  Bytes pieces;
  std::vector<size_t> sizes;
  Bytes buffer(4);
  const auto tag = SealPieces(source, 10, kKey, nonce, buffer, [&](ByteView piece) {
    pieces.insert(pieces.end(), piece.begin(), piece.end());
    sizes.push_back(piece.size());
    return base::Ok();
  });
  ASSERT_TRUE(tag) << tag.error().Message();
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(*tag, whole_tag);
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 2}));

  ChunkedReader again(plain_, 3);
  // The sink refuses the first piece, and its error must come back unwrapped.
  const auto stopped = SealPieces(again, 10, kKey, nonce, buffer,
                                  [](ByteView) { return base::Result<>(base::Error("full")); });
  EXPECT_EQ(stopped.error().Message(), "full");
}

}  // namespace
}  // namespace brendolax::crypto
