/*
 * Checks the account and share key derivations against answers computed with other tools, and the
 * error texts of each failing step. The login tests play the service: a fixture seals known keys
 * into a response, which the code under test must open again from the password. Individual tests
 * then damage one part of that response and compare the message. The share tests need no response
 * and call the derivation directly.
 */
#include "core/api/keys.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/crypto/kdf.h"
#include "core/crypto/pre_keys.h"
#include "core/crypto/seal.h"
#include "core/crypto/share_salt.h"

namespace brendolax::api {
namespace {

// Two lower-case digits per byte, so leading zeros survive and the text compares directly with the
// known answers.
std::string ToHex(crypto::ByteView bytes) { return fmt::format("{:02x}", fmt::join(bytes, "")); }

constexpr char kEmail[] = "user@example.com";
constexpr char kPassword[] = "correct horse battery staple";
// The lowest count accepted; 999,999 is refused below.
constexpr uint64_t kIterations = 1'000'000;

// Known answers computed once with Python's `cryptography` HKDF.
constexpr char kIndexKeyOfCountingMainKey[] =
    "3b37ba53fc70da06b6529d6ea508ffe9e1887c7d81248321d4f5e99f52fc6504";
// Derived from the index key above, so a wrong index key makes this answer fail too.
constexpr char kLabelKeyOfThatIndexKey[] =
    "1107c7fa79d46e119be1c171f40d94fbc35572de8af7e2e4ae4edf29dae7aecf";

// A login response as the service would send it to another client of the account.
class LoginResponseTest : public ::testing::Test {
 protected:
  // A million PBKDF2 rounds per derivation: derived once for the whole suite.
  static void SetUpTestSuite() {
    // Runs before the first SetUp, which needs this key to seal the main key.
    encryption_key_ = crypto::DerivePreKeys(kEmail, kPassword, kIterations).value().encryption_key;
  }

  void SetUp() override {
    // The main key is the bytes 0, 1, 2 … 31, the input behind the known index key.
    for (size_t i = 0; i < main_key_.size(); ++i) main_key_[i] = static_cast<uint8_t>(i);
    response_.id = ID(11);
    response_.first_name = "Ada";
    response_.last_name = "Lovelace";
    response_.email = kEmail;
    response_.default_collection = ID(22);
    response_.kdf_settings = {"PBKDF2-SHA512", kIterations};
    response_.wrapped_main_key = crypto::Encrypt(main_key_, encryption_key_).value();
    // The collection key is sealed under the index key, not the password's key, so it can be
    // opened after the main key and not before.
    response_.wrapped_default_collection_key =
        crypto::Encrypt(collection_key_, DeriveIndexKey(main_key_).value()).value();
  }

  // Gives a fixed text on success, so a login that unexpectedly works shows up as a plain mismatch
  // of messages.
  std::string Failure(std::string_view password) {
    const auto account = DecryptAccountFromLoginResponse(response_, password);
    return account ? "no failure" : account.error().Message();
  }

  // Static because SetUpTestSuite fills it before a fixture object exists; the other members are
  // rebuilt for each test.
  static inline crypto::Bytes encryption_key_;
  crypto::Bytes main_key_ = crypto::Bytes(32);
  const crypto::Bytes collection_key_ = crypto::Bytes(32, 0xC0);
  LoginResponse response_;
};

TEST_F(LoginResponseTest, OpensTheAccountsKeys) {
  const DecryptedAccount account = DecryptAccountFromLoginResponse(response_, kPassword).value();
  EXPECT_EQ(account.id, ID(11));
  EXPECT_EQ(account.first_name, "Ada");
  EXPECT_EQ(account.last_name, "Lovelace");
  EXPECT_EQ(account.default_collection_id, ID(22));
  EXPECT_EQ(account.email, kEmail);
  EXPECT_EQ(account.main_key, main_key_);
  EXPECT_EQ(ToHex(account.index_key), kIndexKeyOfCountingMainKey);
  EXPECT_EQ(account.default_collection_key, collection_key_);
  EXPECT_EQ(ToHex(account.label_key), kLabelKeyOfThatIndexKey);
  EXPECT_EQ(DeriveLabelKey(account.index_key).value(), account.label_key);
}

// The damage accumulates, and each change breaks an earlier step than the one before it. The new
// failure therefore hides the older ones, which also proves the order of the steps.
TEST_F(LoginResponseTest, FailuresNameTheStepAndTheAccount) {
  // A wrong password still derives a key without error; the mistake first shows when that key
  // fails to authenticate the sealed main key.
  EXPECT_EQ(Failure("another password"),
            "could not decrypt main key for user@example.com: message authentication failed");

  // One flipped bit in the last byte is enough to fail authentication, while the main key still
  // opens.
  response_.wrapped_default_collection_key->back() ^= 1;
  EXPECT_EQ(Failure(kPassword),
            "could not decrypt default collection key for user@example.com: "
            "message authentication failed");

  response_.wrapped_main_key.reset();
  EXPECT_EQ(Failure(kPassword),
            "could not decrypt main key for user@example.com: invalid data to decrypt");

  // The count is refused before anything is decrypted, so the missing main key no longer matters.
  response_.kdf_settings.iterations = 999'999;
  EXPECT_EQ(Failure(kPassword),
            "could not derive encryption key for user@example.com: "
            "invalid iteration count: 999999");
}

// The 16-byte key is sealed correctly and decrypts; it is the derivation after it that refuses the
// length.
TEST_F(LoginResponseTest, AShortMainKeyCannotGiveAnIndexKey) {
  response_.wrapped_main_key = crypto::Encrypt(crypto::Bytes(16, 1), encryption_key_).value();
  EXPECT_EQ(Failure(kPassword),
            "could not derive index key for user@example.com: invalid base key length: 16");
}

// Known answers of PBKDF2-HMAC-SHA-512 over the password with 32 zero bytes of salt, then
// HKDF-SHA-512 under each label, computed with `openssl kdf` and with Python's hashlib
// (both agree): another client that follows the derivation opens the same share.
TEST(ShareKeysTest, MatchTheKeysOtherToolsDerive) {
  struct Case {
    std::string password;
    std::string base_key;
    std::string access_key;
    std::string wrapping_key;
  };
  for (const Case& c : std::vector<Case>{
           {"abc", "4524551c2113f420dffd333f5100e6e37685f2ac655ad5aece7a1e514276c37f",
            "3285cf8c2f2853852c647035512eea85ef353abfac3bdb2c7bbf5991f2fdab68",
            "a38af358aa3a5cc488e9f26768c519b1132d4bc47e0626637684458f40525375"},
           {"Kq3mX9vTz0aB7cD1eF2gH4iJ5kL6mN",
            "9e40c988be54ee1238183aff905a0f7f7271d722eaf0c218374beb7b822eee92",
            "71b008a0a080415ce3467d6610e644695356606d83b793f920fc46f9f7e4c983",
            "93e8c33cb4a65ded6aa9089db1cf88fc9f8e1c53e8c05c9ba1838130ec2c71ad"},
       }) {
    SCOPED_TRACE(c.password);
    // The intermediate base is compared on its own, so a mismatch shows whether PBKDF2 or HKDF
    // went wrong.
    EXPECT_EQ(ToHex(crypto::Pbkdf2Sha512(crypto::AsBytes(c.password), crypto::kShareKeySalt,
                                         1'000'000, 32)
                        .value()),
              c.base_key);
    const ShareKeys keys = GetShareKeys(c.password, 1'000'000).value();
    EXPECT_EQ(ToHex(keys.access_key), c.access_key);
    EXPECT_EQ(ToHex(keys.wrapping_key), c.wrapping_key);
  }
}

TEST(ShareKeysTest, RefusesIterationCountsOutsideTheRange) {
  // The values are zero, one below the minimum, and 2^63, the first count beyond the signed 64-bit
  // range.
  for (uint64_t count : {uint64_t{0}, uint64_t{999'999}, uint64_t{1} << 63}) {
    const auto keys = GetShareKeys("pw", count);
    ASSERT_FALSE(keys) << count;
    EXPECT_EQ(keys.error().Message(), "invalid iteration count");
    EXPECT_TRUE(keys.error().Is(ErrInvalidIterationCount()));
  }
}

}  // namespace
}  // namespace brendolax::api
