// The account that the stateful fake of the service serves: its identity and its keys,
// fixed so that every test and every run sees the same ones.
//
//   main key ─HKDF "indexKey"→ index key ─HKDF "searchLabelKey"→ label key
//   index key seals the default collection key; the default collection key seals the
//   key of every medium; the label key seals every label and person record.
//
// The derived keys are written out as computed by other tools (openssl kdf and Python's
// hashlib for the derivations, Python's `cryptography` for the sealed keys), not by the
// code under test, so a derivation that changes is caught rather than followed.
#pragma once

#include <string>

#include "core/api/id.h"
#include "core/crypto/bytes.h"

namespace brendolax::api::testing {

struct TestAccount {
  ID id;
  std::string email;
  ID default_collection_id;
  crypto::Bytes main_key;
  crypto::Bytes index_key;
  crypto::Bytes label_key;
  crypto::Bytes default_collection_key;
  // The login: what its user types, the derivation the service asks for, the auth token
  // the service checks (it never sees the password), and the two keys it hands out
  // sealed, the main key with the password's encryption key and the default collection
  // key with the index key.
  std::string password;
  uint64_t iterations = 0;
  crypto::Bytes auth_token;
  crypto::Bytes wrapped_main_key;
  crypto::Bytes wrapped_default_collection_key;
  std::string first_name;
  std::string last_name;

  // The one account of the fake.
  static const TestAccount& Primary();

  // The default collection key sealed with the index key, as the service hands it out.
  crypto::Bytes SealedDefaultCollectionKey() const;
};

// A 32-byte key that belongs to no account: what a record sealed by a stranger, or
// damaged, opens with.
const crypto::Bytes& WrongKey();

}  // namespace brendolax::api::testing
