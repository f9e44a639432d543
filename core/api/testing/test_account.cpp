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
