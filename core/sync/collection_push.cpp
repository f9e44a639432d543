/*
 * Sends what changed here to the service: the dirty collections one at a time, then the added
 * memberships, then the removed ones. The memberships are read only after the collections went
 * out, so a collection created in the same run already has the service id its memberships need.
 * Each answer is recorded before the next request, so when an error ends the run, what was
 * accepted before it stays settled and the rest stays dirty. Before anything is created, a row
 * without a service id leads to a look for creations whose answer was lost.
 */
#include "core/sync/collection_push.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/batched_request.h"
#include "core/api/rest_client_error.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/sync/collection_pull.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync {

namespace {

// The view points into the row, so the row has to outlive it; a row without a key gives an empty
// view.
crypto::ByteView KeyOf(const db::Collection& row) {
  return row.key ? crypto::ByteView(*row.key) : crypto::ByteView();
}

// A missing id goes through the same parse as a stored one, so callers need one check for both a
// missing and a malformed id.
base::Result<api::ID> ServiceIdOf(const std::optional<std::string>& remote_id) {
  return api::ID::FromString(remote_id.value_or(""));
}

// The after-batch step of a membership push: the batch's rows made clean while they
// still hold the state sent.
auto ResetSentPairs(db::Repo& repo, const std::vector<MediaCollectionPair>& pairs,
                    int64_t sent_state) {
  // The pairs are captured by reference, so the vector must live until the last batch is done;
  // both callers keep it as a local across the whole batched call.
  return [&repo, &pairs, sent_state](const base::Context& ctx, size_t offset) -> base::Result<> {
    // The offset is where the batch begins, and the last batch may be short: with 1500 pairs the
    // offsets are 0 and 1000, and the second end is min(2000, 1500) = 1500. This holds only while
    // the batched request cuts with the same batch size.
    const size_t end = std::min(offset + kMembershipPushBatchSize, pairs.size());
    for (size_t i = offset; i < end; ++i) {
      BX_TRY(repo.ResetCollectionMediaDirty(ctx, pairs[i].media_id, pairs[i].collection_id,
                                            sent_state));
    }
    return base::Ok();
  };
}

// The service refused an update for a version it has moved past.
bool IsOutdated(const base::Error& err) {
  // Only an answer with status 409 counts. An error of another type, or a request that got no
  // answer, stays a failure and ends the push.
  const auto* rest = err.As<api::RestClientError>();
  return rest && rest->Answered() && rest->status_code == 409;
}

// The push settles lost creations without telling the screens: a collection it finds
// stays as they show it, and one the other device deleted since goes at their next
// reading.
class SilentCollections : public CollectionObserver {
 public:
  void OnCollectionCreated(int64_t) override {}
  void OnCollectionDeleted(int64_t) override {}
  void OnCollectionUpdated(int64_t) override {}
  void OnMediaAdded(int64_t, int64_t) override {}
  void OnMediaRemoved(int64_t, int64_t) override {}
};

}  // namespace

base::Result<> RemoteSyncService::SyncLocalCollectionChanges(const base::Context& ctx) {
  return CollectionPush(services_).Run(ctx);
}

base::Result<> CollectionPush::Run(const base::Context& ctx) {
  std::vector<db::Collection> dirty = BX_TRY(s_.repo->GetDirtyCollections(ctx));
  // The look costs a request, so it is made only when some dirty row has no service id.
  if (std::ranges::any_of(dirty, [](const db::Collection& c) { return !c.remote_id; })) {
    SilentCollections silent;
    // A named local because CollectionPull keeps references to the observer and the progress; both
    // have to live until the settling returns.
    const CountProgress no_progress;
    BX_TRY(CollectionPull(s_, silent, no_progress).SettleLostCreations(ctx));
    // The rows read before are stale now. A settled row has gained its service id, and the old
    // copy, still without one, would take the create branch below and make the collection a second
    // time.
    dirty = BX_TRY(s_.repo->GetDirtyCollections(ctx));
  }
  for (const db::Collection& row : dirty) BX_TRY(PushCollection(ctx, row));
  BX_TRY(PushAdditions(ctx));
  return PushRemovals(ctx);
}

// The service id and the state choose the step. Without an id, state 0 creates and any other state
// removes just the local row. With an id, state 0 updates, state 1 deletes or leaves, and other
// states are passed over.
base::Result<> CollectionPush::PushCollection(const base::Context& ctx, const db::Collection& row) {
  if (!row.remote_id) {
    // Deleted before it reached the service, as the look for it there showed.
    if (row.state != 0) return s_.repo->DeleteLocalCollection(ctx, row.id);
    if (auto created = CreateRemote(ctx, row); !created) {
      return base::Errorf("failed to create remote collection id:%d, title: %s: %w", row.id,
                          row.name, created.error());
    }
    return base::Ok();
  }
  if (row.state == 0) {
    auto updated = UpdateRemote(ctx, row);
    // Reported as success so that the loop goes on to the next row. UpdateRemote returned before
    // recording anything, so the row is still dirty with its old version.
    if (!updated && IsOutdated(updated.error())) {
      s_.logger.Info("collection changed on the service since it was pulled", "id", row.id);
      return base::Ok();
    }
    if (!updated) {
      return base::Errorf("failed to update remote collection id:%d, remoteId: %s, title: %s: %w",
                          row.id, *row.remote_id, row.name, updated.error());
    }
    return base::Ok();
  }
  if (row.state != 1) return base::Ok();
  return DeleteRemote(ctx, row);
}

base::Result<> CollectionPush::DeleteRemote(const base::Context& ctx, const db::Collection& row) {
  // value_or returns a temporary; binding it to a const reference keeps it alive to the end of the
  // method, where the error messages use it.
  const std::string& remote_id = row.remote_id.value_or("");
  // An id that does not parse ends the push here, before any request, and the local row stays.
  const api::ID id = BX_TRY(ServiceIdOf(row.remote_id));
  if (row.received_share) {
    if (auto left = s_.client->LeaveShare(ctx, id); !left) {
      return base::Errorf(
          "failed to leave share remote collection id:%d, remoteId: %s, title: %s: %w", row.id,
          remote_id, row.name, left.error());
    }
  } else if (auto deleted = s_.client->DeleteCollection(ctx, id); !deleted) {
    return base::Errorf("failed to delete remote collection id:%d, remoteId: %s, title: %s: %w",
                        row.id, remote_id, row.name, deleted.error());
  }
  // The row goes only after the service accepted. Removed earlier, a failed request would leave
  // nothing here to repeat the deletion from.
  if (auto gone = s_.repo->DeleteLocalCollection(ctx, row.id); !gone) {
    return base::Errorf("failed to delete local collection id:%d, title: %s: %w", row.id, row.name,
                        gone.error());
  }
  return base::Ok();
}

// A cover that is unknown here, has no service id yet or has an id that does not parse gives no
// cover, and the collection is sent without one.
std::optional<api::ID> CollectionPush::Cover(const base::Context& ctx, const db::Collection& row) {
  if (!row.cover_media_id) return std::nullopt;
  const std::optional<db::Medium> cover = s_.repo->FindMediaById(ctx, *row.cover_media_id);
  if (!cover || !cover->remote_id) return std::nullopt;
  auto id = api::ID::FromString(*cover->remote_id);
  return id ? std::optional(*id) : std::nullopt;
}

base::Result<> CollectionPush::CreateRemote(const base::Context& ctx, const db::Collection& row) {
  const crypto::Bytes index_key = s_.repo->GetIndexKey(ctx);
  api::CreateCollectionRequest request;
  // Two layers: the collection's key is sealed with the account's index key, and the name with the
  // collection's key. Whoever holds the index key can open the first and then the second.
  request.cry_key = BX_TRY(crypto::Encrypt(KeyOf(row), index_key));
  request.cry_name = BX_TRY(crypto::Encrypt(crypto::AsBytes(row.name), KeyOf(row)));
  request.cover_media_id = Cover(ctx, row);
  // If the answer is lost, the method ends here and the row keeps no service id, which is what
  // makes the next Run look for the collection by its key.
  const api::Collection created = BX_TRY(s_.client->CreateCollection(ctx, request));
  const auto& f = created.default_fields;
  // The call gets the row as it was read and the values that were sent, and gives back the row as
  // it is stored now. Only that one shows a deletion made during the request; the copy in `row`
  // still has state 0.
  const db::Collection stored = BX_TRY(s_.repo->RecordPushedCollection(
      ctx, row, {row.name, row.cover_media_id, f.updated_at, f.version, f.id.String(), row.id}));
  // Deleted here while the creation was on the wire: the service deletes it too.
  if (stored.state != 0) BX_TRY(DeleteRemote(ctx, stored));
  return base::Ok();
}

base::Result<> CollectionPush::UpdateRemote(const base::Context& ctx, const db::Collection& row) {
  api::UpdateCollectionRequest request;
  request.id = BX_TRY(ServiceIdOf(row.remote_id));
  request.cry_name = BX_TRY(crypto::Encrypt(crypto::AsBytes(row.name), KeyOf(row)));
  request.cover_media_id = Cover(ctx, row);
  // The version this device last knew. If the service has moved past it, the update is refused
  // with 409, which PushCollection handles.
  request.version = static_cast<int16_t>(row.version);
  const api::UpdateResponse updated = BX_TRY(s_.client->UpdateCollection(ctx, request));
  // A deletion made meanwhile stays dirty, for the next push.
  BX_TRY(s_.repo->RecordPushedCollection(
      ctx, row,
      {row.name, row.cover_media_id, updated.updated_at, updated.version, row.remote_id, row.id}));
  return base::Ok();
}

base::Result<> CollectionPush::PushAdditions(const base::Context& ctx) {
  const std::vector<db::GetDirtyCollectionMediaRow> rows =
      BX_TRY(s_.repo->GetDirtyCollectionMediaAdds(ctx));
  // Item i and pair i are the same membership, because the batches are settled by position. A row
  // that is passed over must therefore skip both lists.
  std::vector<api::CollectionAddMediaRequestItem> items;
  std::vector<MediaCollectionPair> pairs;
  for (const db::GetDirtyCollectionMediaRow& row : rows) {
    if (row.media_key.empty() || row.collection_key.empty()) {
      s_.logger.Warn("not syncing mediaAdd, because photo is not uploaded yet", "mediaId",
                     row.media_id);
      continue;
    }
    auto media_id = ServiceIdOf(row.media_remote_id);
    auto collection_id = ServiceIdOf(row.collection_remote_id);
    if (!media_id || !collection_id) {
      s_.logger.Warn("not syncing mediaAdd, because it has no remote ids yet", "mediaId",
                     row.media_id, "collectionId", row.collection_id);
      continue;
    }
    // The medium's key is sealed with the collection's key, so whoever can open the collection can
    // open the medium. A failure here ends the push before any addition is sent.
    crypto::Bytes sealed = BX_TRY(crypto::Encrypt(row.media_key, row.collection_key));
    // Both ids have the same type, so the compiler would not notice a swap: an addition takes the
    // collection first, a removal the medium first.
    items.push_back({*collection_id, *media_id, std::move(sealed)});
    pairs.push_back({row.media_id, row.collection_id});
  }
  return api::BatchedRequestNoResp<api::CollectionAddMediaRequestItem>(
      ctx, items,
      [&](const base::Context& c, const std::vector<api::CollectionAddMediaRequestItem>& batch) {
        return s_.client->AddToCollection(c, batch);
      },
      ResetSentPairs(*s_.repo, pairs, 0), kMembershipPushBatchSize);
}

base::Result<> CollectionPush::PushRemovals(const base::Context& ctx) {
  const std::vector<db::GetDirtyCollectionMediaRow> rows =
      BX_TRY(s_.repo->GetDirtyCollectionMediaRemoves(ctx));
  std::vector<api::CollectionRemoveMediaRequestItem> items;
  std::vector<MediaCollectionPair> pairs;
  for (const db::GetDirtyCollectionMediaRow& row : rows) {
    auto media_id = ServiceIdOf(row.media_remote_id);
    auto collection_id = ServiceIdOf(row.collection_remote_id);
    // A removal needs no keys, only the two ids. Without them the row is left dirty and is looked
    // at again with the next push.
    if (!media_id || !collection_id) continue;
    items.push_back({*media_id, *collection_id});
    pairs.push_back({row.media_id, row.collection_id});
  }
  // State 1 is the removed state that was sent, so a medium added again while the request was on
  // the way is not marked clean.
  return api::BatchedRequestNoResp<api::CollectionRemoveMediaRequestItem>(
      ctx, items,
      [&](const base::Context& c, const std::vector<api::CollectionRemoveMediaRequestItem>& batch) {
        return s_.client->RemoveMediaFromCollection(c, batch);
      },
      ResetSentPairs(*s_.repo, pairs, 1), kMembershipPushBatchSize);
}

}  // namespace brendolax::sync
