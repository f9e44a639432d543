#include "core/api/testing/test_account.h"

#include "core/base/stop.h"
#include "core/crypto/seal.h"
#include "core/crypto/testing/hex.h"

namespace brendolax::api::testing {

using crypto::testing::FromHex;

const TestAccount& TestAccount::Primary() {
  static const TestAccount account{
      .id = ID(int64_t{1} << 40 | 1),
      .email = "test-account@example.org",
      .default_collection_id = ID(int64_t{1} << 40 | 2),
      // "main key of the test account 001"
      .main_key = FromHex("6d61696e206b6579206f66207468652074657374206163636f756e7420303031"),
      .index_key = FromHex("5c517b4300b1a8b4aa3ee42d68c97e61afafe0f08316b77d73d667ebc252f42d"),
      .label_key = FromHex("eb0d4832297ab9663d2df3b6d6a800da468757454657610f67e87674ca36f988"),
      // "default collection key, test 001"
      .default_collection_key =
          FromHex("64656661756c7420636f6c6c656374696f6e206b65792c207465737420303031"),
      .password = "Tr0ub4dor&3 of the test account",
      .iterations = 1'000'000,
      // HKDF "authToken" of the pre key 3d802745…2d89, PBKDF2-HMAC-SHA-512 of the password
      // over the SHA-512 of the e-mail address; the encryption key is f41c32e5…378a.
      .auth_token = FromHex("8bf4e6cc6f184e0e07b0f9a7976c4913a47c597069055df388723a7843ee7790"),
      // Nonces "wrapped main" and "wrapped dcke".
      .wrapped_main_key = FromHex(
          "77726170706564206d61696e9a422141c8d7e051eee8ed6d1fa19515fc095810843823ab54e824676c"
          "2ab5872858a76ce77a22065310f7710123c94a"),
      .wrapped_default_collection_key = FromHex(
          "777261707065642064636b6585546a5dbd53224e3aaf346cdb8b2d0e190e092cde5aed0da291a19537"
          "4d7acffec922df74ccea28d1d1a2e12933ce13"),
      .first_name = "Testa",
      .last_name = "Konto",
  };
  return account;
}

crypto::Bytes TestAccount::SealedDefaultCollectionKey() const {
  auto sealed = crypto::Encrypt(default_collection_key, index_key);
  if (!sealed) base::StopProgram(sealed.error().Message());
  return *sealed;
}

const crypto::Bytes& WrongKey() {
  // "a key that opens nothing at all!"
  static const crypto::Bytes key =
      FromHex("61206b65792074686174206f70656e73206e6f7468696e6720617420616c6c21");
  return key;
}

}  // namespace brendolax::api::testing
