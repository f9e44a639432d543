// Known answers computed once with Python's hashlib and `cryptography` HKDF: every
// client of an account must derive exactly these bytes.
#include "core/crypto/kdf.h"

#include <gtest/gtest.h>

#include "core/crypto/pre_keys.h"
#include "core/crypto/testing/hex.h"

namespace brendolax::crypto {
namespace {

using testing::FromHex;
using testing::ToHex;

// Bytes 0, 1, 2 and so on, a key that is easy to rebuild in another language; after 255 the values
// start again at 0.
Bytes Counting(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

TEST(HkdfTest, KnownAnswersPerLabel) {
  struct Case {
    size_t base_size;
    std::string label;
    size_t length;
    std::string hex;
  };
  const Case cases[] = {
      {32, "indexKey", 32, "3b37ba53fc70da06b6529d6ea508ffe9e1887c7d81248321d4f5e99f52fc6504"},
      {32, "searchLabelKey", 32,
       "180d5c6ed8a52c331b5fbe7152b0157c72e475c0b0ea01d30b77333820f2e7f4"},
      {32, "", 32, "f5def084b086c3aea7c1ea1693f66dc54d414765f65467e0ff0bf1e7fed491c9"},
      {64, "indexKey", 32, "01fa5135f4040b0df8ba7e4c91e0d4016428e3c0585550b0336ddfe7d933a13f"},
      {32, "indexKey", 100,
       "3b37ba53fc70da06b6529d6ea508ffe9e1887c7d81248321d4f5e99f52fc65048eff3a32218375c555d13ceb"
       "b200322de70a1c4f258fd29a6d32ea8a7f3472afb5ff3e50ba0b40826d7baa73526ac07feae4a884ab2f53d1"
       "9e1c96e311bfdc5f11065c30"},
  };
  for (const Case& c : cases) {
    const auto derived = Hkdf(Counting(c.base_size), c.label, c.length);
    ASSERT_TRUE(derived) << c.label << ": " << derived.error().Message();
    EXPECT_EQ(ToHex(*derived), c.hex) << c.label << " from " << c.base_size << " bytes";
  }
}

// Checks both sides of each limit: 31 bytes of key are refused and 32 accepted, and 16320 bytes of
// output (255 * 64) are derived while 16321 are not.
TEST(HkdfTest, RefusesShortBaseKeysAndOverlongOutput) {
  EXPECT_EQ(Hkdf(Counting(31), "indexKey", 32).error().Message(), "invalid base key length: 31");
  EXPECT_EQ(Hkdf({}, "indexKey", 32).error().Message(), "invalid base key length: 0");
  EXPECT_EQ(Hkdf(Counting(32), "indexKey", 16320).value().size(), 16320u);
  EXPECT_FALSE(Hkdf(Counting(32), "indexKey", 16321));
}

// The two addresses differ only in the case of their first letter, yet all three derived values
// differ. Lowercasing the address anywhere on the way into the derivation would fail the second
// row.
TEST(DerivePreKeysTest, KnownAnswersAndCaseSensitiveEmail) {
  struct Case {
    std::string email, pre_key, encryption_key, auth_token;
  };
  const Case cases[] = {
      {"user@example.com", "98ff7309d7e5c2e011b78742c9ea6cbf844f20dfb67edac1d9111105e6c19906",
       "19f3740123a77e2169d0681bc3518836db22c0c9ef0c5ed83be899afecf6647d",
       "7d0e6d98b96622358daa710441c365408a257fbc68f8e52aca542a2829ff78d8"},
      {"User@example.com", "1f7cb23c6868078da1f68ef421923d0eb483b9221fa11cec774fb1be3ec5f080",
       "d86e8a663483b1207d5b198bb6a1237a86a9a60c6e8c7692ce7ddf8a253f430c",
       "aea6fcd6fd0b729b879a4b9286d7ad098b3311ebf98c0f048e143d13782394e0"},
  };
  for (const Case& c : cases) {
    // 1'000'000 is kMinIterations, the cheapest count that is accepted.
    const PreKeys keys = DerivePreKeys(c.email, "correct horse battery staple", 1'000'000).value();
    EXPECT_EQ(ToHex(keys.pre_key), c.pre_key) << c.email;
    EXPECT_EQ(ToHex(keys.encryption_key), c.encryption_key) << c.email;
    EXPECT_EQ(ToHex(keys.auth_token), c.auth_token) << c.email;
  }
}

// Takes the counts just outside both ends of the range. The count 1 << 63 would be negative as a
// signed 64-bit number, so its message also shows that the value stays unsigned from the check to
// the text.
TEST(DerivePreKeysTest, RefusesIterationCountsOutsideTheRange) {
  EXPECT_EQ(DerivePreKeys("a@b.c", "pw", 999'999).error().Message(),
            "invalid iteration count: 999999");
  EXPECT_EQ(DerivePreKeys("a@b.c", "pw", uint64_t{1} << 63).error().Message(),
            "invalid iteration count: 9223372036854775808");
  // A count the service could hand out to hold every login for minutes.
  EXPECT_EQ(DerivePreKeys("a@b.c", "pw", 10'000'001).error().Message(),
            "invalid iteration count: 10000001");
  // The upper end is tested through the predicate alone, because a real derivation would work
  // through ten million iterations.
  EXPECT_TRUE(IsValidIterationCount(kMaxIterations));
}

// Calls the derivation directly, which checks no count, so 1000 iterations will do and the test
// stays quick. The empty view has a null data pointer, which OctetPointer must replace before
// OpenSSL sees it.
TEST(Pbkdf2Test, AcceptsAnEmptyPassword) {
  const auto derived = Pbkdf2Sha512({}, Counting(32), 1000, 32);
  ASSERT_TRUE(derived) << derived.error().Message();
  EXPECT_EQ(ToHex(*derived), "9a0f2fb014098443868e96bd7247665e23476d975d454be4a8df2ee9e1ecb904");
}

}  // namespace
}  // namespace brendolax::crypto
