// The share-link endpoints of the stateful fake: creating collection and ad hoc shares, the
// share's key-derivation parameters, opening a share with its access key, receiving it
// into an account, listing, changing and deleting the shares the account created. A received
// share joins the received-share stream, and those of its media that the media stream holds
// join the received-share media stream.
//
// The fake checks what the service checks: a share opens and is received only with the
// access key it was created with and only until it expires (the fake's clock); any other
// identifier or key is answered 404 and 403, an expired share 410. It never sees a
// password or a plain key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/id.h"
#include "core/api/share_records.h"
#include "core/base/time.h"
#include "core/crypto/bytes.h"

namespace brendolax::api::testing {

class StatefulFake;
struct FakeState;
struct RecordedRequest;
struct FakeReply;

struct FakeShare {
  ID id;
  ID collection_id;
  bool adhoc = false;
  SharePermission permission{};
  std::optional<base::Time> valid_until;
  crypto::Bytes access_key;
  crypto::Bytes cry_key;       // the collection key sealed with the share's wrapping key
  crypto::Bytes cry_password;  // sealed with the collection key
  std::string link;
  base::Time updated_at;
  std::vector<AdHocItem> medias;  // ad hoc shares: the media and their sealed keys
};

// A share as an account received it.
struct FakeReceivedShare {
  ID share_id;
  crypto::Bytes cry_key;  // the collection key sealed with the receiver's index key
  std::string api_key;    // the session that asked
};

struct FakeShares {
  // The sealed names of the collections the service knows, by identifier: what shares
  // of existing collections refer to. Ad hoc shares add their new collection here.
  std::map<ID, crypto::Bytes> collection_names;
  std::map<ID, FakeShare> shares;
  std::vector<FakeReceivedShare> received;
  // What the share's key-derivation request answers in place of the account's count.
  std::optional<uint64_t> kdf_iterations;
  // The links are this address with "/<share id>".
  std::string link_base = "https://share.example.org/s";
};

void InstallShareLinkEndpoints(StatefulFake& fake);

// DELETE "/api/v1/share?shareId=": removes a share this account created (404 for an
// unknown one). The route is the one that leaves a received share ("?collectionId="),
// which this handler answers without a change, so a module that owns leaving routes the
// other query here.
FakeReply DeleteCreatedShare(FakeState& state, const RecordedRequest& request);

}  // namespace brendolax::api::testing
