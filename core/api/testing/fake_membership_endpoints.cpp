/*
 * Keeps the media of collections as records in the state's membership stream, where additions and
 * removals both end in PutMembership and differ in the status they write. Both decode the whole
 * list before the first write, so a bad body changes nothing.
 */
#include "core/api/testing/fake_membership_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

namespace {

FakeReply SyncMemberships(FakeState& state, const RecordedRequest& request) {
  return PageReply(state, state.memberships, request, /*sorted=*/true);
}

// A removal is written as a record too, so a client that pages through the stream learns of it.
// Nothing checks that the medium was a member before.
void PutMembership(FakeState& state, ID collection, ID media, CollectionMediaKeyStatus status) {
  state.memberships.Put({.media_id = media, .collection_id = collection, .status = status},
                        state.now);
}

FakeReply AddMedia(FakeState& state, const RecordedRequest& request) {
  auto items = DecodeBody<std::vector<CollectionAddMediaRequestItem>>(request);
  if (!items) return ErrorReply(400, items.error().Message());
  for (const CollectionAddMediaRequestItem& item : *items) {
    PutMembership(state, item.collection_id, item.media_id, CollectionMediaKeyStatus::kMember);
    // Adding the pair again replaces its key; an item without one stores empty bytes. A removal
    // leaves the entry in place.
    state.membership_keys[{item.collection_id.Value(), item.media_id.Value()}] =
        item.cry_key.value_or(crypto::Bytes());
  }
  return FakeReply{204, ""};
}

FakeReply RemoveMedia(FakeState& state, const RecordedRequest& request) {
  auto items = DecodeBody<std::vector<CollectionRemoveMediaRequestItem>>(request);
  if (!items) return ErrorReply(400, items.error().Message());
  // Only the removal refuses an empty list; an addition of nothing is answered 204.
  if (items->empty()) return ErrorReply(400, "no media to remove");
  for (const CollectionRemoveMediaRequestItem& item : *items) {
    PutMembership(state, item.collection_id, item.media_id, CollectionMediaKeyStatus::kRemoved);
  }
  return FakeReply{204, ""};
}

}  // namespace

void InstallMembershipEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kSyncCollectionMedia, SyncMemberships);
  fake.Route(endpoint::kAddToCollection, AddMedia);
  fake.Route(endpoint::kRemoveMediaFromCollection, RemoveMedia);
}

}  // namespace brendolax::api::testing
