/*
 * Brings the service's collection records into the local library. Run takes one page after the
 * stored cursor, opens each record and hands it to Apply, which looks for a local row by remote id
 * and then by key; a found row goes to Settle to be updated or deleted, otherwise a new one is
 * inserted. SettleLostCreations goes through the pages only to join records to collections made
 * here. Both load new_local_ first, since the search by key reads that list and not the database.
 */
#include "core/sync/collection_pull.h"

#include "core/base/format.h"
#include "core/sync/stream_pages.h"

namespace brendolax::sync {

base::Result<PullCounts> RemoteSyncService::SyncRemoteCollections(const base::Context& ctx,
                                                                  CollectionObserver& observer,
                                                                  const CountProgress& progress) {
  return CollectionPull(services_, observer, progress).Run(ctx);
}

base::Result<PullCounts> CollectionPull::Run(const base::Context& ctx) {
  db::Repo& repo = *s_.repo;
  const std::string cursor = repo.GetSetting(ctx, kRemoteCollectionCursor).value_or("");
  const StreamTimer timer;
  auto page = s_.client->SyncCollection(ctx, SortedPage(cursor));
  if (!page) return base::Errorf("couldn't sync remote collections: %w", page.error());
  const crypto::Bytes index_key = repo.GetIndexKey(ctx);
  const std::optional<api::ID> default_id = repo.GetDefaultCollectionId(ctx);
  if (!default_id) return base::Error("could not get default collection id");
  timer.Log(s_.logger, "/sync/collection", page->result.size(), page->next_cursor);
  new_local_ = BX_TRY(repo.GetNewLocalCollections(ctx));

  PullCounts counts;
  for (const api::Collection& item : page->result) {
    ++counts.records;
    // The default collection's record is counted but not applied.
    if (item.default_fields.id == *default_id) continue;
    auto opened = Open(item, index_key);
    if (!opened) {
      // A record that can't be opened is counted and passed over; the cursor still moves past it,
      // so it doesn't hold up the others.
      ++counts.unreadable;
      continue;
    }
    BX_TRY(Apply(ctx, opened->first, opened->second));
  }
  // Stored last: when applying a record fails, the old cursor stays and the next run fetches the
  // same page again. Records already taken then mostly end at the version check in Settle.
  BX_TRY(repo.SetSetting(ctx, kRemoteCollectionCursor, page->next_cursor));
  return counts;
}

base::Result<> CollectionPull::SettleLostCreations(const base::Context& ctx) {
  db::Repo& repo = *s_.repo;
  std::string cursor = repo.GetSetting(ctx, kRemoteCollectionCursor).value_or("");
  const crypto::Bytes index_key = repo.GetIndexKey(ctx);
  new_local_ = BX_TRY(repo.GetNewLocalCollections(ctx));
  // With no collection waiting for its remote id there is nothing to join, and no request is sent.
  if (new_local_.empty()) return base::Ok();
  while (true) {
    auto page = s_.client->SyncCollection(ctx, SortedPage(cursor));
    if (!page) return base::Errorf("couldn't look for collections made here: %w", page.error());
    for (const api::Collection& item : page->result) {
      base::Result<crypto::Bytes> key = DecryptCollectionKey(index_key, item);
      if (!key) continue;
      const std::optional<db::Collection> local = NewLocalWithKey(*key);
      // A remote id that a local row already carries is settled, so the record is left alone. The
      // cursor here is a local copy; the stored one doesn't move, and Run still gets these
      // records.
      if (!local || repo.FindCollectionByRemoteId(ctx, item.default_fields.id.String())) continue;
      auto opened = Open(item, index_key);
      if (opened) BX_TRY(Settle(ctx, *local, opened->first));
    }
    if (!page->has_next) return base::Ok();
    cursor = page->next_cursor;
  }
}

base::Result<std::pair<Collection, crypto::Bytes>> CollectionPull::Open(
    const api::Collection& item, const crypto::Bytes& index_key) {
  base::Result<crypto::Bytes> key = DecryptCollectionKey(index_key, item);
  // A failed key is carried on as the collection's error, so one log call covers both ways to
  // fail.
  base::Result<Collection> collection =
      key ? DecryptCollectionFromApi(*key, item) : base::Result<Collection>(key.error());
  if (!collection) {
    s_.logger.Error("could not open remote collection", "id", item.default_fields.id.String(),
                    "err", collection.error());
    return collection.error();
  }
  return std::pair{*std::move(collection), *std::move(key)};
}

base::Result<std::optional<int64_t>> CollectionPull::LocalCover(const base::Context& ctx,
                                                                const Collection& collection) {
  // Empty means either that the record names no cover or that its medium isn't in the library yet;
  // a failed lookup is returned as an error.
  if (!collection.cover_media_id) return std::nullopt;
  const std::optional<db::Medium> cover =
      BX_TRY(s_.repo->FindMediaByRemoteId(ctx, *collection.cover_media_id));
  return cover ? std::optional(cover->id) : std::nullopt;
}

base::Result<> CollectionPull::Apply(const base::Context& ctx, const Collection& collection,
                                     const crypto::Bytes& key) {
  db::Repo& repo = *s_.repo;
  const auto& f = collection.default_fields;
  const std::string remote_id = f.id.String();
  std::optional<db::Collection> local = repo.FindCollectionByRemoteId(ctx, remote_id);
  // A collection made here may be on the service while its row still lacks the remote id. The key
  // identifies it, and without this step a second row would be inserted.
  if (!local) local = NewLocalWithKey(key);
  if (local) return Settle(ctx, *local, collection);
  // Deleted on the service and not held here, so there is nothing to remove.
  if (f.status == api::CollectionStatus::kDeleted) return base::Ok();
  const db::Collection inserted = BX_TRY(repo.InsertRemoteCollection(
      ctx, {collection.name, remote_id, BX_TRY(LocalCover(ctx, collection)), key, f.updated_at,
            f.version, collection.adhoc}));
  observer_.OnCollectionCreated(inserted.id);
  // Counts insertions only; updates and deletions don't move the progress.
  ++created_;
  if (progress_) progress_(created_);
  return base::Ok();
}

std::optional<db::Collection> CollectionPull::NewLocalWithKey(const crypto::Bytes& key) const {
  for (const db::Collection& row : new_local_) {
    if (row.key == key) return row;
  }
  return std::nullopt;
}

base::Result<> CollectionPull::Settle(const base::Context& ctx, const db::Collection& local,
                                      const Collection& collection) {
  db::Repo& repo = *s_.repo;
  const auto& f = collection.default_fields;
  // Comes before the version check, so a deletion is carried out even when the versions are equal.
  // The observer is told while the row still exists.
  if (f.status == api::CollectionStatus::kDeleted) {
    observer_.OnCollectionDeleted(local.id);
    return repo.DeleteLocalCollection(ctx, local.id);
  }
  const std::optional<int64_t> cover = BX_TRY(LocalCover(ctx, collection));
  // A cover whose medium this device did not hold when it took the record is taken once
  // the medium is here.
  const bool cover_found = cover && !local.cover_media_id;
  // Equal versions, say 3 and 3, end here unless a cover has turned up. A row without a remote id
  // always goes on, as it has yet to receive one.
  if (local.remote_id && f.version == static_cast<int16_t>(local.version) && !cover_found) {
    return base::Ok();
  }
  const bool taken = BX_TRY(repo.TakeServiceCollection(
      ctx, {collection.name, cover, f.updated_at, f.version, f.id.String(), local.id}));
  // The observer hears of an update only when the repo reports that it took the record.
  if (taken) observer_.OnCollectionUpdated(local.id);
  return base::Ok();
}

}  // namespace brendolax::sync
