/*
 * Keeps the shares the account creates in state.shares and answers requests about them from there.
 * Lookups by query go through FindFakeShare, and those that need the access key through
 * OpenWithAccessKey; both return either the share or a finished refusal, which the handler passes
 * on at once. Receiving a share copies it into the received-share streams, so later changes to the
 * created share do not reach that copy. The sealed collection names live apart in collection_names
 * and are read anew for each answer that carries one.
 */
#include "core/api/testing/fake_share_link_endpoints.h"

#include <variant>

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"
#include "core/crypto/base64.h"

namespace brendolax::api::testing {

namespace {

// A missing shareId and one that does not parse both come back empty, which FindFakeShare turns
// into a 400, distinct from the 404 for a well-formed identifier without a share.
std::optional<ID> ShareIdOfQuery(const RecordedRequest& request) {
  const auto text = request.QueryValue("shareId");
  if (!text) return std::nullopt;
  auto id = ID::FromString(*text);
  if (!id) return std::nullopt;
  return *id;
}

// The share, or the reply that refuses it.
std::variant<FakeShare*, FakeReply> FindFakeShare(FakeState& state, std::optional<ID> id) {
  if (!id) return ErrorReply(400, "invalid shareId");
  const auto share = state.shares.shares.find(*id);
  if (share == state.shares.shares.end()) return ErrorReply(404, "share not found");
  // The pointer leads into the map's own element, so changes through it are kept; it stays valid
  // while other shares come and go, until this share is erased.
  return &share->second;
}

// Builds the share without storing it, so the caller can still add the ad hoc parts before
// AnswerCreatedShare puts it in the map. Keys the request left out become empty bytes.
FakeShare NewFakeShare(FakeState& state, ID collection_id, const std::optional<Bytes>& cry_key,
                       const std::optional<Bytes>& access_key, const std::optional<Bytes>& password,
                       CollectionPermission permission, std::optional<base::Time> valid_until) {
  FakeShare share;
  share.id = state.NewId();
  share.collection_id = collection_id;
  share.permission = permission == CollectionPermission::kMembersMayAdd
                         ? SharePermission::kUploadsAllowed
                         : SharePermission::kViewOnly;
  share.valid_until = valid_until;
  share.access_key = access_key.value_or(Bytes());
  share.cry_key = cry_key.value_or(Bytes());
  share.cry_password = password.value_or(Bytes());
  share.link = state.shares.link_base + "/" + share.id.String();
  share.updated_at = state.now;
  return share;
}

FakeReply AnswerCreatedShare(FakeState& state, FakeShare share) {
  // The reply is filled before the share is moved into the map, since the link would be gone from
  // the local afterwards.
  CreateShareResponse reply{share.id, share.collection_id, share.link};
  state.shares.shares[share.id] = std::move(share);
  return JsonReply(200, WireJson(reply));
}

FakeReply CreateCollectionShare(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<CreateShareRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  // The collection has to be in collection_names already, put there by the test or by an earlier
  // ad hoc share; this request never adds one.
  if (!state.shares.collection_names.contains(body->collection_id)) {
    return ErrorReply(404, "collection not found");
  }
  return AnswerCreatedShare(
      state, NewFakeShare(state, body->collection_id, body->cry_key, body->access_key,
                          body->cry_password, body->permission, body->valid_until));
}

FakeReply CreateAdHocShare(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<CreateAdHocShareRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  // The collection takes its identifier before the share does. On an unused counter that gives the
  // collection 7696581394432 (7 shifted left by 40 bits) and the share 7696581394433.
  const ID collection_id = state.NewId();
  // Registering the name here lets later answers about the share find it, and lets
  // CreateCollectionShare accept the new collection too.
  state.shares.collection_names[collection_id] = body->collection.cry_name.value_or(Bytes());
  FakeShare share = NewFakeShare(state, collection_id, body->cry_key, body->access_key,
                                 body->cry_password, body->permission, body->valid_until);
  share.adhoc = true;
  share.medias = body->medias;
  return AnswerCreatedShare(state, std::move(share));
}

// Needs no access key and ignores the expiry: the identifier alone is enough. A test that sets
// kdf_iterations overrides the account's count for shares without touching the account.
FakeReply ShareKdf(FakeState& state, const RecordedRequest& request) {
  auto found = FindFakeShare(state, ShareIdOfQuery(request));
  if (auto* refused = std::get_if<FakeReply>(&found)) return *refused;
  KdfSettings settings{std::string(kKdfAlgorithm),
                       state.shares.kdf_iterations.value_or(state.account.iterations)};
  return JsonReply(200, WireJson(settings));
}

// The share, once the access key and the expiry let it be opened.
std::variant<FakeShare*, FakeReply> OpenWithAccessKey(FakeState& state, std::optional<ID> id,
                                                      const std::optional<Bytes>& access_key) {
  auto found = FindFakeShare(state, id);
  if (std::holds_alternative<FakeReply>(found)) return found;
  FakeShare* share = std::get<FakeShare*>(found);
  // The key is checked before the expiry, so a wrong key on an expired share gets 403, not 410. A
  // request without a key is refused even when the share's own key is empty.
  if (!access_key || *access_key != share->access_key) {
    return ErrorReply(403, "invalid access key");
  }
  // The comparison is strict, so a share still opens at the very second it expires: with
  // valid_until at 100 it opens when now is 100 and answers 410 when now is 101. A share without
  // valid_until does not expire.
  if (share->valid_until && *share->valid_until < state.now) {
    return ErrorReply(410, "share expired");
  }
  return share;
}

FakeReply GetShare(FakeState& state, const RecordedRequest& request) {
  std::optional<Bytes> access_key;
  if (const auto text = request.QueryValue("accessKey")) {
    // Text that is not valid Base64 leaves access_key unset, so it ends in the same 403 as a
    // missing key, provided the share exists.
    if (auto key = crypto::Base64Decode(*text)) access_key = std::move(*key);
  }
  auto opened = OpenWithAccessKey(state, ShareIdOfQuery(request), access_key);
  if (auto* refused = std::get_if<FakeReply>(&opened)) return *refused;
  const FakeShare& share = *std::get<FakeShare*>(opened);
  ShareOpen reply;
  reply.id = share.id;
  reply.created_by = state.account.id;
  reply.permission = share.permission;
  reply.cry_key = share.cry_key;
  reply.cry_name = state.shares.collection_names[share.collection_id];
  reply.cry_password = share.cry_password;
  reply.collection_id = share.collection_id;
  return JsonReply(200, WireJson(reply));
}

// The received share, and those of its media the media stream holds, come with
// the receiver's next pull of the received-share streams.
void AddToReceivedStreams(FakeState& state, const FakeShare& share, const Bytes& cry_key) {
  // The fake holds a single account, so the owner named in the received record is that same
  // account, even when another session receives the share.
  const User owner{state.account.id, state.account.first_name, state.account.last_name};
  ReceivedShare record;
  record.default_fields.id = share.id;
  record.collection_id = share.collection_id;
  record.cry_name = state.shares.collection_names[share.collection_id];
  record.cry_key = cry_key;
  // Reverses the mapping of NewFakeShare, because the received record states its permission as a
  // CollectionPermission while FakeShare holds a SharePermission.
  record.permission = share.permission == SharePermission::kUploadsAllowed
                          ? CollectionPermission::kMembersMayAdd
                          : CollectionPermission::kViewOnly;
  record.is_adhoc = share.adhoc;
  record.created_by = owner;
  record.valid_until = share.valid_until;
  record.collection_version = 1;
  state.received_shares.Put(std::move(record), state.now);
  // A collection share has an empty medias list, so just its share record is added. For an ad hoc
  // share, an item whose medium is not in the stream is skipped without an error.
  const std::vector<MediaWithKey> media = state.media.All();
  for (const AdHocItem& item : share.medias) {
    for (const MediaWithKey& medium : media) {
      if (medium.media.default_fields.id != item.media_id) continue;
      // The key comes from the share's item, not from the account's own MediaWithKey, whose key
      // belongs to a different record.
      state.received_share_media.Put({.media = medium.media,
                                      .cry_key = item.cry_key,
                                      .collection_id = share.collection_id,
                                      .created_by = owner},
                                     state.now);
    }
  }
}

FakeReply ReceiveShare(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<ReceiveShareRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  // Validation comes before cry_key is dereferenced below, and nothing is recorded until the share
  // has also opened, so a refused request leaves both the received list and the streams as they
  // were.
  if (auto valid = body->Validate(); !valid) return ErrorReply(400, valid.error().Message());
  auto opened = OpenWithAccessKey(state, body->id, body->access_key);
  if (auto* refused = std::get_if<FakeReply>(&opened)) return *refused;
  state.shares.received.push_back({body->id, *body->cry_key, request.Header("X-API-KEY")});
  AddToReceivedStreams(state, *std::get<FakeShare*>(opened), *body->cry_key);
  return FakeReply{204, ""};
}

// Lists the shares in identifier order, as the map holds them, and keeps expired ones in the list
// because valid_until is reported rather than tested.
FakeReply CreatedShares(FakeState& state, const RecordedRequest&) {
  ShareList list;
  for (const auto& [id, share] : state.shares.shares) {
    Share record;
    record.id = id;
    record.created_by = {state.account.id, state.account.first_name, state.account.last_name};
    record.permission = share.permission;
    record.cry_key = share.cry_key;
    record.cry_name = state.shares.collection_names[share.collection_id];
    record.cry_password = share.cry_password;
    record.link = share.link;
    record.valid_until = share.valid_until;
    record.collection_id = share.collection_id;
    record.updated_at = share.updated_at;
    list.push_back(std::move(record));
  }
  return JsonReply(200, WireJson(list));
}

FakeReply UpdateShare(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<UpdateShareRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  const auto share = state.shares.shares.find(body->id);
  if (share == state.shares.shares.end()) return ErrorReply(404, "share not found");
  share->second.permission = body->permission == CollectionPermission::kMembersMayAdd
                                 ? SharePermission::kUploadsAllowed
                                 : SharePermission::kViewOnly;
  // The expiry is replaced by what the request carries, not merged with the old one.
  share->second.valid_until = body->valid_until;
  share->second.updated_at = state.now;
  return FakeReply{204, ""};
}

}  // namespace

FakeReply DeleteCreatedShare(FakeState& state, const RecordedRequest& request) {
  // Leaving a received share (by its collection) takes the same route and is no
  // deletion: nothing of the created shares changes.
  if (request.QueryValue("collectionId")) return FakeReply{204, ""};
  // The share's collection name and any received copies stay behind; just the entry in the shares
  // map goes, after which its identifier answers 404.
  auto found = FindFakeShare(state, ShareIdOfQuery(request));
  if (auto* refused = std::get_if<FakeReply>(&found)) return *refused;
  state.shares.shares.erase(std::get<FakeShare*>(found)->id);
  return FakeReply{204, ""};
}

void InstallShareLinkEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kCreateCollectionShare, CreateCollectionShare);
  fake.Route(endpoint::kCreateAdHocShare, CreateAdHocShare);
  fake.Route(endpoint::kShareKdfParams, ShareKdf);
  fake.Route(endpoint::kGetShare, GetShare);
  fake.Route(endpoint::kReceiveShare, ReceiveShare);
  fake.Route(endpoint::kGetCreatedShares, CreatedShares);
  fake.Route(endpoint::kUpdateShare, UpdateShare);
  fake.Route(endpoint::kDeleteShare, DeleteCreatedShare);
}

}  // namespace brendolax::api::testing
