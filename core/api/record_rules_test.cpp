/*
 * Checks the rules that the account, media and share records enforce on their own fields, without
 * a service. Most cases reduce a validation result to its message through ErrorOf, so that one
 * table covers success and exact error texts alike. Address syntax has its own lists of accepted
 * and refused strings. The share test seals real values, opens them again and looks at each way
 * the opening can fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/account_records.h"
#include "core/api/email_address.h"
#include "core/api/media_records.h"
#include "core/api/share_records.h"
#include "core/crypto/seal.h"

namespace brendolax::api {
namespace {

// Success becomes the empty string, so a row that expects "" stands for a valid record.
std::string ErrorOf(const base::Result<>& r) { return r ? "" : r.error().Message(); }

// The first error wins: the row with PBKDF2-SHA256 and 0 iterations breaks two rules and must be
// refused for its algorithm.
TEST(RecordRulesTest, ValidityChecksInOrder) {
  struct Case {
    std::string name;
    base::Result<> result;
    std::string error;
  };
  // Limits are tested on both sides. A token of 100 characters passes and one of 101 fails; a
  // segment of 2^30 bytes passes and 1073741825 fails; a cry key of 60 bytes passes and one of 59
  // fails. The results are computed while the array is built, before the loop compares them.
  const Case cases[] = {
      {"kdf ok", KdfSettings{"PBKDF2-SHA512", 1}.Validate(), ""},
      {"kdf algorithm", KdfSettings{"PBKDF2-SHA256", 0}.Validate(), "invalid kdf algorithm"},
      {"kdf iterations", KdfSettings{"PBKDF2-SHA512", 0}.Validate(), "invalid kdf iterations"},
      {"kdf request empty", KdfRequest{""}.Validate(), "email is required"},
      {"kdf request invalid", KdfRequest{"anna"}.Validate(), "email is invalid"},
      {"kdf request named", KdfRequest{"Anna <anna@example.com>"}.Validate(), ""},
      {"login email", LoginRequest{"x@", "t", ""}.Validate(), "email is invalid"},
      {"login token empty", LoginRequest{"a@b.c", "", ""}.Validate(), "invalid auth token"},
      {"login token long", LoginRequest{"a@b.c", std::string(101, 'a'), ""}.Validate(),
       "invalid auth token"},
      {"login ok", LoginRequest{"a@b.c", std::string(100, 'a'), ""}.Validate(), ""},
      {"segment 1 GiB", Segment{int64_t{1} << 30, 0}.Validate(), ""},
      {"segment 1 GiB + 1", Segment{(int64_t{1} << 30) + 1, 0}.Validate(),
       "invalid segment size 1073741825"},
      {"segment negative", Segment{-1, 0}.Validate(), "invalid segment size -1"},
      {"segment duration", Segment{0, -5}.Validate(), "invalid segment duration -5"},
      {"chunks rep", ValidateChunks({{"250h", {}}}), "invalid video representation '250h'"},
      {"chunks segment", ValidateChunks({{"orig", {{1, 1}, {-2, 1}}}}), "invalid segment size -2"},
      {"chunks ok", ValidateChunks({{"orig", {{1, 1}}}, {"1920le", {}}}), ""},
      {"receive id", ReceiveShareRequest{ID(0), Bytes{1}, Bytes(60)}.Validate(), "invalid id"},
      {"receive no access key", ReceiveShareRequest{ID(1), std::nullopt, Bytes(60)}.Validate(),
       "invalid access key"},
      {"receive long access key", ReceiveShareRequest{ID(1), Bytes(1001), Bytes(60)}.Validate(),
       "invalid access key"},
      {"receive cry key", ReceiveShareRequest{ID(1), Bytes(1000), Bytes(59)}.Validate(),
       "invalid cry key"},
      {"receive ok", ReceiveShareRequest{ID(1), Bytes{1}, Bytes(60)}.Validate(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.result), c.error) << c.name;
}

// The accepted forms go beyond the bare address: display names, quoted local parts, comments,
// address literals, outer spaces and non-ASCII letters. A comma is fine inside a quoted display
// name, but a list of two addresses is refused.
TEST(RecordRulesTest, EmailAddresses) {
  for (std::string_view good :
       {"anna@example.com", "a.b+c@x.example", "\"a b\"@example.com", "anna@[192.0.2.1]",
        "Anna Berg <anna@example.com>", "\"Berg, Anna\" <anna@example.com>",
        "John Q. Public <jqp@example.com>", " anna@example.com ", "anna(home)@example.com",
        "<anna@example.com>", "jörg@exämple.de"}) {
    EXPECT_TRUE(IsEmailAddress(good)) << good;
  }
  for (std::string_view bad :
       {"", "anna", "anna@", "@example.com", "a..b@example.com", ".a@example.com", "a.@example.com",
        "anna@example..com", "a@b@c", "Anna <anna@example.com", "anna@example.com, bob@example.com",
        "anna @ example com", "\"unterminated@x.y", "anna@example.com>"}) {
    EXPECT_FALSE(IsEmailAddress(bad)) << bad;
  }
}

TEST(RecordRulesTest, ShareOpensItsSealedFields) {
  // Parentheses give 32 bytes of the value 7; braces would list the bytes themselves, as in
  // Bytes{1, 2, 3} below.
  const Bytes key(32, 7);
  const Bytes other(32, 8);
  Share share;
  // These three checks must come before the assignments below, since the same share is filled in
  // afterwards.
  EXPECT_EQ(share.Key(key).error().Message(), "could not decrypt key because cryKey is nil");
  EXPECT_EQ(share.Name(key).error().Message(), "could not decrypt name because cryName is nil");
  EXPECT_EQ(share.Password(key).error().Message(),
            "could not decrypt password because cryPassword is nil");

  share.cry_key = crypto::Encrypt(Bytes{1, 2, 3}, key).value();
  share.cry_name = crypto::Encrypt(crypto::ToBytes("Holidays"), key).value();
  share.cry_password = crypto::Encrypt(crypto::ToBytes("pw"), key).value();
  EXPECT_EQ(share.Key(key).value(), (Bytes{1, 2, 3}));
  EXPECT_EQ(share.Name(key).value(), "Holidays");
  EXPECT_EQ(share.Password(key).value(), "pw");

  const auto wrong = share.Password(other);
  ASSERT_FALSE(wrong);
  // Only the prefix is compared, because the rest is the text of the failed opening. It names
  // cryPassword, unlike the message for an absent field.
  EXPECT_THAT(wrong.error().Message(), ::testing::StartsWith("could not decrypt cryPassword: "));
  // Present but empty goes to the opening, which refuses it.
  share.cry_key = Bytes{};
  EXPECT_FALSE(share.Key(key));
}

}  // namespace
}  // namespace brendolax::api
