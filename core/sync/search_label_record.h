// The plain record of a search label or a person as the label stream carries it (the
// SearchLabelSync message), and its sealing with the account's label key. Every device
// of the account reads what the others write, so the mapping below is fixed: type 10 is
// a person, any other type a label; visible is always written, and a person's is the
// opposite of its hidden flag.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/api/default_fields.h"
#include "core/api/id.h"
#include "core/api/search_label_records.h"
#include "core/api/wire_enums.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/search/indexer.h"

namespace brendolax::sync {

// The type of a person record in the label stream.
inline constexpr int64_t kPersonRecordType = search::kLabelTypePerson;

// A named face cluster as the label stream carries it.
struct Person {
  std::string name;
  std::optional<api::ID> merged_with;  // the person this one was merged into
  bool hidden = false;
  std::optional<int64_t> thumbnail_id;  // the face that pictures it; the same on every device

  friend bool operator==(const Person&, const Person&) = default;
};

// One record of the label stream, opened: the service's fields and exactly one of a
// label or a person.
struct RemoteSearchLabel {
  api::DefaultFields<api::SearchLabelStatus> default_fields;
  std::variant<search::SearchLabel, Person> content;
};

base::Result<crypto::Bytes> Encode(const search::SearchLabel& label);
base::Result<crypto::Bytes> EncodePerson(const Person& person);
// A parse failure is returned unchanged.
base::Result<std::variant<search::SearchLabel, Person>> Decode(crypto::ByteView bytes);

// Encode or EncodePerson, then sealed with the label key.
base::Result<crypto::Bytes> EncryptSearchLabelToApi(const search::SearchLabel& label,
                                                    crypto::ByteView label_key);
base::Result<crypto::Bytes> EncryptPersonToApi(const Person& person, crypto::ByteView label_key);
// Opens "l" with the label key and decodes it; an empty key fails like a wrong one.
base::Result<RemoteSearchLabel> DecryptSearchLabelFromApi(const api::SearchLabel& record,
                                                          crypto::ByteView label_key);

}  // namespace brendolax::sync
