/*
 * Serves the collection stream and the changes to it from one shared store, `state.collections`.
 * The handlers that change it pass `state.now` along with the change, and the sync handler pages
 * through the same store. The start hook puts the account's default collection there, so it is
 * paged, updated and deleted like a created one.
 */
#include "core/api/testing/fake_collection_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

namespace {

FakeReply SyncCollections(FakeState& state, const RecordedRequest& request) {
  return PageReply(state, state.collections, request, /*sorted=*/true);
}

FakeReply CreateCollection(FakeState& state, const RecordedRequest& request) {
  auto create = DecodeBody<CreateCollectionRequest>(request);
  if (!create) return ErrorReply(400, create.error().Message());
  Collection collection;
  collection.default_fields.id = state.NewId();
  collection.created_by = state.account.id;
  collection.cry_name = create->cry_name;
  collection.cry_key = create->cry_key;
  collection.cover_media_id = create->cover_media_id;
  // A collection the service made can be shared by its identifier from now on.
  state.shares.collection_names[collection.default_fields.id] =
      collection.cry_name.value_or(crypto::Bytes());
  // The share entry above has to be written first, because the record is moved into the store
  // here; the answer is built from what Put returns.
  return JsonReply(200, WireJson(state.collections.Put(std::move(collection), state.now)));
}

FakeReply UpdateCollection(FakeState& state, const RecordedRequest& request) {
  auto update = DecodeBody<UpdateCollectionRequest>(request);
  if (!update) return ErrorReply(400, update.error().Message());
  const StreamKey key{update->id.Value(), 0};
  const auto stored = state.collections.Get(key);
  if (!stored) return ErrorReply(404, "collection not found");
  // An equal version passes: with 5 stored, an update carrying 5 or 6 applies, while 4 is answered
  // 409 and changes nothing.
  if (update->version < stored->default_fields.version) return ErrorReply(409, "outdated");
  // Both fields are overwritten with what the request holds, without merging; the collection's key
  // stays as it was created.
  state.collections.Change(key, state.now, [&](Collection& c) {
    c.cry_name = update->cry_name;
    c.cover_media_id = update->cover_media_id;
  });
  // Read again after the change, so that the answer carries the new time and version and not those
  // checked above.
  const Collection changed = *state.collections.Get(key);
  return JsonReply(200, WireJson(UpdateResponse{changed.default_fields.updated_at,
                                                changed.default_fields.version}));
}

FakeReply DeleteCollection(FakeState& state, const RecordedRequest& request) {
  const StreamKey key{QueryNumber(request, "id"), 0};
  // Only the status changes and the record stays in the store, which is what lets the stream
  // report the deletion.
  const bool found = state.collections.Change(
      key, state.now, [](Collection& c) { c.default_fields.status = CollectionStatus::kDeleted; });
  return found ? FakeReply{204, ""} : ErrorReply(404, "collection not found");
}

}  // namespace

void InstallCollectionEndpoints(StatefulFake& fake) {
  fake.AtStart([](FakeState& s) {
    Collection default_collection;
    // The identifier must be the account's own, since media creation accepts no other collection;
    // the key is stored in its sealed form.
    default_collection.default_fields.id = s.account.default_collection_id;
    default_collection.created_by = s.account.id;
    default_collection.cry_key = s.account.SealedDefaultCollectionKey();
    s.collections.Put(std::move(default_collection), s.now);
  });
  fake.Route(endpoint::kSyncCollection, SyncCollections);
  fake.Route(endpoint::kCreateCollection, CreateCollection);
  fake.Route(endpoint::kUpdateCollection, UpdateCollection);
  fake.Route(endpoint::kDeleteCollection, DeleteCollection);
}

}  // namespace brendolax::api::testing
