/*
 * Brings the media of received shares into the local store, page by page from the service's media
 * stream. Each record goes through ApplyMedium, which compares the membership the service reports
 * with the local one and then adds or removes it; InsertMedium decrypts and stores a medium seen
 * for the first time, and RemoveForeignMedium drops one that no collection holds any more.
 * SetCovers ends the pull by working off the covers that PullShares left in covers_, so both
 * streams have to run on the same object, shares first.
 */
#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sql_error.h"
#include "core/sync/media_pull.h"
#include "core/sync/received_share_pull.h"
#include "core/sync/stream_pages.h"

namespace brendolax::sync {

base::Result<PullCounts> ReceivedSharePull::PullMedia(const base::Context& ctx,
                                                      const CountProgress& progress) {
  db::Repo& repo = *s_.repo;
  std::string cursor = repo.GetSetting(ctx, kRemoteShareMediaCursor).value_or("");
  account_id_ = repo.GetSetting(ctx, db::setting::kAccountId);
  // Emptied so that this stream writes each creator again at the first new medium that names it.
  creators_.clear();
  PullCounts counts;
  for (bool more = true; more;) {
    const StreamTimer timer;
    auto page = s_.client->SyncReceivedShareMedia(ctx, SortedPage(cursor));
    if (!page) {
      return base::Errorf("couldn't sync received share media elements: %w", page.error());
    }
    timer.Log(s_.logger, "/sync/share/received/media", page->result.size(), page->next_cursor);
    for (const api::ReceivedShareMediaItem& item : page->result) {
      // An error leaves before the cursor is stored, so the whole page is fetched again next time.
      // Additions already made then end at the membership test in ApplyMedium and are neither
      // inserted nor announced twice.
      BX_TRY(ApplyMedium(ctx, item, counts));
    }
    if (auto stored = repo.SetSetting(ctx, kRemoteShareMediaCursor, page->next_cursor); !stored) {
      return base::Errorf("error setting remote share media cursor: %w", stored.error());
    }
    counts.records += static_cast<int64_t>(page->result.size());
    if (progress) progress(counts.records);
    cursor = page->next_cursor;
    more = page->has_next;
  }
  // A cover may arrive on any page, so this waits for the last one.
  SetCovers(ctx);
  return counts;
}

base::Result<> ReceivedSharePull::ApplyMedium(const base::Context& ctx,
                                              const api::ReceivedShareMediaItem& item,
                                              PullCounts& counts) {
  db::Repo& repo = *s_.repo;
  const std::optional<db::Collection> collection =
      repo.FindCollectionByRemoteId(ctx, item.collection_id.String());
  std::optional<db::Medium> medium =
      BX_TRY(repo.FindMediaByRemoteId(ctx, item.media.default_fields.id));
  std::optional<db::CollectionMedium> membership;
  // A membership can exist only when both sides are local; otherwise it stays empty and nothing is
  // unlinked below.
  if (collection && medium) membership = repo.GetCollectionMedia(ctx, collection->id, medium->id);

  // Both states must hold: a medium still listed in the collection but no longer in the uploaded
  // state is treated like one taken out.
  const bool member = item.collection_media_status == api::CollectionMediaKeyStatus::kMember &&
                      item.media.default_fields.status == api::MediaStatus::kUploaded;
  if (member) {
    if (!collection) {
      s_.logger.Error("received unknown cmk-pair because received collection is missing",
                      "collectionId", item.collection_id.String(), "mediaId",
                      item.media.default_fields.id.String());
      // Success, so that one record without its collection does not hold up the stream. It is
      // logged but not added to the unreadable count.
      return base::Ok();
    }
    // The medium may be local already through another collection; then only the membership is
    // added.
    if (!medium) {
      medium = BX_TRY(InsertMedium(ctx, *collection, item, counts));
      // InsertMedium has already logged and counted the record, and there is nothing to link.
      if (!medium) return base::Ok();
    }
    if (membership) return base::Ok();
    BX_TRY(repo.InsertCollectionMediaRemoteInfo(ctx, collection->id, medium->id,
                                                item.media.default_fields.updated_at,
                                                item.media.default_fields.version, 0));
    observer_.OnMediaAdded(collection->id, medium->id);
    return base::Ok();
  }
  if (membership) {
    // The membership has to go first, because RemoveForeignMedium keeps a medium that is still in
    // a collection. A medium in two shared collections that leaves one is still listed in the
    // other and stays; when it leaves the second, the list is empty and it is deleted.
    BX_TRY(repo.DeleteCollectionMediaFromDb(ctx, medium->id, collection->id));
    observer_.OnMediaRemoved(collection->id, medium->id);
  }
  // Done even without a membership, so a medium that an earlier run unlinked but failed to delete
  // gets another check if its record comes again.
  if (medium) RemoveForeignMedium(ctx, *medium);
  return base::Ok();
}

// Has three outcomes: the stored medium, an empty optional for a record that is passed over, and
// an error that ends the pull. Whatever concerns the single record goes through `skip`; failures
// of the store are returned, except a broken constraint.
base::Result<std::optional<db::Medium>> ReceivedSharePull::InsertMedium(
    const base::Context& ctx, const db::Collection& collection,
    const api::ReceivedShareMediaItem& item, PullCounts& counts) {
  static const api::Codec codec;
  const std::string collection_id = item.collection_id.String();
  const std::string media_id = item.media.default_fields.id.String();
  const auto skip = [&](std::string_view message, const base::Error& error) {
    s_.logger.Error(message, "collectionId", collection_id, "mediaId", media_id, "error", error);
    ++counts.unreadable;
    return std::optional<db::Medium>();
  };
  auto shared = DecryptReceivedShareMediaFromApi(collection.key.value_or(crypto::Bytes()), item);
  if (!shared) return skip("error decrypting received share media", shared.error());
  // A new medium needs its owner.
  if (!shared->created_by) {
    return skip("error inserting received share media", base::Error("the record names no creator"));
  }
  // The user is written before the medium that names it as owner. A failure here is the store's
  // and not the record's, so it ends the pull.
  if (auto written = WriteCreator(ctx, *shared->created_by); !written) {
    return base::Errorf("could not insert user: %w", written.error());
  }
  auto meta = codec.Decode(shared->media.meta_data);
  if (!meta) return skip("error decoding received share media metadata", meta.error());
  auto inserted = s_.repo->InsertReceivedShareMedia(ctx, ToRemoteMedium(shared->media, *meta),
                                                    shared->created_by->id.Value());
  if (inserted) return std::optional(*std::move(inserted));
  // A record the store refuses is passed over; a store that fails ends the pull, and the
  // page comes again.
  if (!db::IsConstraintError(inserted.error())) return std::move(inserted).error();
  return skip("error inserting received share media", inserted.error());
}

void ReceivedSharePull::RemoveForeignMedium(const base::Context& ctx, const db::Medium& medium) {
  // Only another account's medium goes, and only once it is in no received collection;
  // without a stored account id nothing can be told apart, and nothing goes.
  if (!medium.owner_id || !account_id_ || std::to_string(*medium.owner_id) == *account_id_) {
    return;
  }
  auto collections = s_.repo->GetCollectionsForMedium(ctx, medium.id);
  // A failed lookup must not pass for an empty list, or a medium still in use would be deleted. It
  // is only logged, and the pull goes on.
  if (!collections) {
    s_.logger.Error("error getting collections for media", "mediaId", medium.id, "error",
                    collections.error());
    return;
  }
  if (!collections->empty()) return;
  if (auto deleted = s_.repo->DeleteMedia(ctx, medium.id); !deleted) {
    s_.logger.Error("error deleting media", "mediaId", medium.id, "error", deleted.error());
    return;
  }
  // Entries left behind by a failure go with the cache's eviction in time.
  (void)s_.cache->DeleteAllReps(ctx, medium.id);
}

void ReceivedSharePull::SetCovers(const base::Context& ctx) {
  for (const auto& [collection_id, cover] : covers_) {
    const auto found = s_.repo->FindMediaByRemoteId(ctx, cover);
    // Two layers: an error means the lookup failed, an empty optional that the medium is not
    // local. Either way the next cover still gets its turn.
    if (!found) {
      s_.logger.Error("error finding cover media", "collectionId", collection_id, "mediaRemoteId",
                      cover.String(), "error", found.error());
      continue;
    }
    const std::optional<db::Medium>& medium = *found;
    if (!medium) {
      s_.logger.Error("received unknown cover media because medium is missing", "collectionId",
                      collection_id, "mediaRemoteId", cover.String());
      continue;
    }
    if (auto set = s_.repo->UpdateCoverIdRemote(ctx, medium->id, collection_id); !set) {
      s_.logger.Error("error setting cover id", "collectionId", collection_id, "mediaRemoteId",
                      cover.String(), "error", set.error());
      continue;
    }
    s_.logger.Debug("set cover id", "collectionId", collection_id, "mediaRemoteId", cover.String(),
                    "mediaId", medium->id);
  }
  // Each cover gets one try here; those that could not be set are dropped with the rest.
  covers_.clear();
}

}  // namespace brendolax::sync
