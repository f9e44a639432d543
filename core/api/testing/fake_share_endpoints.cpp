/*
 * Pages out the received-share streams and lets the account leave a share, with the streams in
 * FakeState as the link between the handlers: leaving changes the record in received_shares, the
 * same stream that SyncReceivedShares pages from.
 */
#include "core/api/testing/fake_share_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/fake_share_link_endpoints.h"
#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

namespace {

FakeReply SyncReceivedShares(FakeState& state, const RecordedRequest& request) {
  return PageReply(state, state.received_shares, request, /*sorted=*/true);
}

FakeReply SyncReceivedShareMedia(FakeState& state, const RecordedRequest& request) {
  return PageReply(state, state.received_share_media, request, /*sorted=*/true);
}

FakeReply LeaveOrDeleteShare(FakeState& state, const RecordedRequest& request) {
  // Without a collection the request deletes a share this account created.
  if (!request.QueryValue("collectionId")) return DeleteCreatedShare(state, request);
  const ID collection(QueryNumber(request, "collectionId"));
  bool found = false;
  // The request names a collection while the stream is keyed by share, so the loop goes on after a
  // match and ends every share of that collection.
  for (const ReceivedShare& share : state.received_shares.All()) {
    if (share.collection_id != collection) continue;
    found = true;
    state.received_shares.Change(
        {share.default_fields.id.Value(), 0}, state.now,
        [](ReceivedShare& s) { s.default_fields.status = ShareStatus::kEnded; });
  }
  // Refusing before left_shares grows keeps collections without a received share out of that list.
  if (!found) return ErrorReply(404, "share not found");
  state.left_shares.push_back(collection);
  return FakeReply{204, ""};
}

}  // namespace

void InstallShareEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kSyncReceivedShares, SyncReceivedShares);
  fake.Route(endpoint::kSyncReceivedShareMedia, SyncReceivedShareMedia);
  fake.Route(endpoint::kLeaveShare, LeaveOrDeleteShare);
}

}  // namespace brendolax::api::testing
