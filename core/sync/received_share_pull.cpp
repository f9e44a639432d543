/*
 * Runs the two streams of received shares under one lock and applies the first of them, the shares
 * themselves. PullShares decrypts each record and hands it to ApplyShare, which deletes, updates
 * or ignores a local collection or lets InsertShare create one. Covers that are not local yet are
 * noted in covers_ for the media stream, and the observer is told of each change.
 */
#include "core/sync/received_share_pull.h"

#include "core/base/format.h"
#include "core/sync/stream_pages.h"

namespace brendolax::sync {

base::Result<> RemoteSyncService::SyncReceivedShares(const base::Context& ctx,
                                                     CollectionObserver& observer) {
  // `held` has to live until both pulls are done, as they share the stored cursors with other
  // runs.
  auto held = shares_lock_.Acquire(ctx);
  if (!held) return held.error();
  ReceivedSharePull pull(services_, *this, observer);
  // Shares go first: a medium whose collection is not local is passed over by the media stream,
  // and its cursor moves on regardless.
  BX_TRY(pull.PullShares(ctx, nullptr));
  BX_TRY(pull.PullMedia(ctx, nullptr));
  return base::Ok();
}

base::Result<PullCounts> ReceivedSharePull::PullShares(const base::Context& ctx,
                                                       const CountProgress& progress) {
  db::Repo& repo = *s_.repo;
  std::string cursor = repo.GetSetting(ctx, kRemoteShareCursor).value_or("");
  // Opens the key of each share; that key in turn opens the share's own record.
  const crypto::Bytes index_key = repo.GetIndexKey(ctx);
  creators_.clear();
  PullCounts counts;
  for (bool more = true; more;) {
    const StreamTimer timer;
    auto page = s_.client->SyncReceivedShares(ctx, SortedPage(cursor));
    if (!page) return base::Errorf("couldn't sync remote received shares: %w", page.error());
    timer.Log(s_.logger, "/sync/share/received", page->result.size(), page->next_cursor);
    for (const api::ReceivedShare& record : page->result) {
      base::Result<crypto::Bytes> key = DecryptReceivedShareKey(index_key, record);
      // A key that did not open passes its error on, so one branch below handles both failures. A
      // share that opened therefore proves that `key` holds a value.
      base::Result<ReceivedShare> share = key ? DecryptReceivedShareFromApi(*key, record)
                                              : base::Result<ReceivedShare>(key.error());
      if (share) {
        BX_TRY(ApplyShare(ctx, *share, *key));
      } else {
        s_.logger.Error("could not open received share", "id", record.default_fields.id.String(),
                        "collectionId", record.collection_id.String(), "err", share.error());
        ++counts.unreadable;
      }
      // Unreadable shares count here too: three records with one that does not open give 3 records
      // and 1 unreadable, and progress hears 1, 2 and 3.
      ++counts.records;
      if (progress) progress(counts.records);
    }
    // Stored only after the loop, so an error from ApplyShare leaves the old cursor in place. An
    // empty page leaves the stored cursor alone.
    if (!page->result.empty()) BX_TRY(repo.SetSetting(ctx, kRemoteShareCursor, page->next_cursor));
    cursor = page->next_cursor;
    more = page->has_next;
  }
  return counts;
}

base::Result<> ReceivedSharePull::ApplyShare(const base::Context& ctx, const ReceivedShare& share,
                                             const crypto::Bytes& key) {
  db::Repo& repo = *s_.repo;
  const auto& f = share.default_fields;
  const std::string remote_id = share.collection_id.String();
  const std::optional<db::Collection> local = repo.FindCollectionByRemoteId(ctx, remote_id);
  if (local && f.status == api::ShareStatus::kEnded) {
    // The observer hears of this while the collection is still in the store; the notices of an
    // update or a creation come after the write.
    observer_.OnCollectionDeleted(local->id);
    return repo.DeleteLocalCollection(ctx, local->id);
  }
  if (!local) {
    // A share that is not active and was never local, such as one that ended before this account
    // pulled it, leaves no trace.
    if (f.status != api::ShareStatus::kActive) return base::Ok();
    return InsertShare(ctx, share, key);
  }
  // An equal version means the change is already applied, as when a page comes again, so neither a
  // write nor a notice follows.
  if (f.version == static_cast<int16_t>(local->version)) return base::Ok();
  // Stays empty both when the share names no cover and when the cover is not local; only the
  // second case is noted for SetCovers.
  std::optional<int64_t> cover;
  if (share.cover_media_id) {
    if (auto medium = BX_TRY(repo.FindMediaByRemoteId(ctx, *share.cover_media_id))) {
      cover = medium->id;
    } else {
      covers_[local->id] = *share.cover_media_id;
    }
  }
  BX_TRY(repo.SetReceivedShareInfo(ctx, {share.name, cover, f.updated_at, f.version, remote_id,
                                         static_cast<int64_t>(share.permission), local->id}));
  observer_.OnCollectionUpdated(local->id);
  return base::Ok();
}

base::Result<> ReceivedSharePull::InsertShare(const base::Context& ctx, const ReceivedShare& share,
                                              const crypto::Bytes& key) {
  db::Repo& repo = *s_.repo;
  const auto& f = share.default_fields;
  if (auto written = WriteCreator(ctx, share.created_by); !written) {
    return base::Errorf("could not insert user: %w", written.error());
  }
  std::optional<db::Medium> cover;
  if (share.cover_media_id) cover = BX_TRY(repo.FindMediaByRemoteId(ctx, *share.cover_media_id));
  const std::string share_id = f.id.String();
  // Taken before the insert because the link is stored with the new collection, which is why the
  // failure branch below has to hand it back. An empty link counts as none.
  std::optional<std::string> link = service_.TakePendingShareLink(share_id);
  if (link && link->empty()) link.reset();
  db::InsertReceivedShareParams params{
      {share.name, share.collection_id.String(), cover ? std::optional(cover->id) : std::nullopt,
       key, f.updated_at, f.version, share.adhoc},
      share.created_by.id.Value(),
      static_cast<int64_t>(share.permission),
      share_id,
      link};
  auto inserted = repo.InsertReceivedShare(ctx, params);
  if (!inserted) {
    // The link waits for the next pull of the share.
    if (link) service_.SetPendingShareLink(share_id, *link);
    return base::Errorf("could not insert collection: %w", inserted.error());
  }
  // Noted only now, since covers_ is keyed by the local id that the insert has just given.
  if (share.cover_media_id && !cover) covers_[inserted->id] = *share.cover_media_id;
  observer_.OnCollectionCreated(inserted->id);
  return base::Ok();
}

// Writes a user once per stream however many records name it: fifty shares from one account lead
// to one InsertUser. The id is remembered only after the write succeeded, so a failed one is not
// taken for done.
base::Result<> ReceivedSharePull::WriteCreator(const base::Context& ctx, const api::User& user) {
  if (creators_.contains(user.id.Value())) return base::Ok();
  BX_TRY(s_.repo->InsertUser(ctx, user.id.Value(), user.first_name, user.last_name));
  creators_.insert(user.id.Value());
  return base::Ok();
}

}  // namespace brendolax::sync
