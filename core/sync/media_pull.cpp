#include "core/sync/media_pull.h"

#include <chrono>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sql_error.h"
#include "core/sync/media_relations_store.h"
#include "core/sync/time_labels.h"

namespace brendolax::sync {

namespace {

std::string Millis(std::chrono::steady_clock::duration d) {
  return base::Sprintf("%dms", std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

db::RemoteMedium ToRemoteMedium(const Media& media, const api::MediaMetaData& meta) {
  const auto& f = media.default_fields;
  return db::RemoteMedium{.remote_id = f.id.String(),
                          .file_name = meta.name,
                          .ts = meta.timestamp,
                          .sha1 = meta.sha1_hash.value_or(crypto::Bytes()),
                          .xxh3 = meta.xxh3_hash,
                          .type = static_cast<int64_t>(media.type),
                          .state = static_cast<int64_t>(f.status),
                          .key = media.key,
                          .meta_data = media.meta_data,
                          .updated_at = f.updated_at,
                          .version = f.version,
                          .format = f.format,
                          .liked = media.liked,
                          .hidden = media.hidden};
}

base::Result<RemoteSyncStats> RemoteSyncService::SyncRemoteMediaChanges(
    const base::Context& ctx, MediaObserver* observer, const MediaPullProgress& progress) {
  return MediaPull(services_, cluster_ids_, observer, progress).Run(ctx);
}

base::Result<RemoteSyncStats> MediaPull::Run(const base::Context& ctx) {
  db::Repo& repo = *s_.repo;
  default_key_ = repo.GetDefaultCollectionKey(ctx);
  const auto start = std::chrono::steady_clock::now();
  std::string cursor = repo.GetUpdateMediaCursor(ctx);
  initial_ = cursor.empty();
  faces_ = repo.IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag);

  const auto page_request = [&](const std::string& from) {
    const api::PageRequest request{from, kMediaPageSize, "updatedAt",
                                   std::string(api::kSortAscending)};
    return source_ ? source_(ctx, request) : s_.client->SyncMedia(ctx, request);
  };
  auto page = page_request(cursor);
  if (!page) return page.error();
  s_.logger.Debug("/sync/media", "duration", Millis(std::chrono::steady_clock::now() - start),
                  "count", page->result.size(), "nextCursor", page->next_cursor);
  while (true) {
    stats_.items_received += static_cast<int64_t>(page->result.size());
    BX_TRY(ApplyPage(ctx, page->result));
    BX_TRY(StorePage(ctx, page->next_cursor));
    if (!page->has_next) break;
    page = page_request(page->next_cursor);
    if (!page) return page.error();
  }
  s_.logger.Info("remote sync took", "duration", Millis(std::chrono::steady_clock::now() - start),
                 "stats", stats_.String());
  return stats_;
}

base::Result<> MediaPull::ApplyPage(const base::Context& ctx,
                                    const std::vector<api::MediaWithKey>& items) {
  for (const api::MediaWithKey& item : items) BX_TRY(ApplyItem(ctx, item));
  return base::Ok();
}

base::Result<> MediaPull::StorePage(const base::Context& ctx, const std::string& next_cursor) {
  const auto report = [&] {
    if (progress_) progress_(stats_.added, stats_.labels_added, stats_.faces_added);
  };
  report();
  BX_TRY(StoreNewFaces(ctx, s_, relations_.faces_to_insert));
  stats_.faces_added += static_cast<int64_t>(relations_.faces_to_insert.size());
  report();
  BX_TRY(StoreChangedFaces(ctx, s_, relations_.faces_to_update));
  BX_TRY(StoreFaceExclusions(ctx, s_, relations_.cluster_exclusions));
  BX_TRY(StoreLabelRelations(ctx, s_, relations_));
  stats_.labels_added += static_cast<int64_t>(relations_.to_insert.size());
  report();
  relations_ = {};
  return s_.repo->SetUpdateMediaCursor(ctx, next_cursor);
}

std::optional<std::pair<Media, api::MediaMetaData>> MediaPull::Open(const api::MediaWithKey& item) {
  static const api::Codec codec;
  auto media = DecryptMediaFromApi(default_key_, item);
  base::Result<api::MediaMetaData> meta =
      media ? codec.Decode(media->meta_data) : base::Result<api::MediaMetaData>(media.error());
  if (!meta) {
    s_.logger.Error("failed to process remote media item", "id",
                    item.media.default_fields.id.String(), "err", meta.error().Message());
    ++stats_.failed;
    return std::nullopt;
  }
  return std::pair{*std::move(media), *std::move(meta)};
}

base::Result<> MediaPull::ApplyItem(const base::Context& ctx, const api::MediaWithKey& item) {
  if (!item.cry_key || item.cry_key->empty()) return base::Ok();
  auto opened = Open(item);
  if (!opened) return base::Ok();
  const auto& [media, meta] = *opened;
  std::optional<db::Medium> row = BX_TRY(Store(ctx, media, meta));
  if (!row) return base::Ok();
  BX_TRY(GatherLabels(ctx, *row, meta));
  if (faces_ && !meta.face_embeddings.empty()) BX_TRY(GatherFaces(ctx, *row, meta.face_embeddings));
  return RefreshTimeLabels(ctx, s_, *row, meta.timestamp);
}

base::Result<std::optional<db::Medium>> MediaPull::Store(const base::Context& ctx,
                                                         const Media& media,
                                                         const api::MediaMetaData& meta) {
  db::Repo& repo = *s_.repo;
  const api::ID id = media.default_fields.id;
  const bool deleted = media.default_fields.status == api::MediaStatus::kDeleted;
  std::optional<db::Medium> local;
  if (!initial_) local = repo.FindMediaByRemoteId(ctx, id);

  if (local && deleted) {
    BX_TRY(repo.DeleteMedia(ctx, local->id));
    // Entries left behind by a failure go with the cache's eviction in time.
    (void)s_.cache->DeleteAllReps(ctx, local->id);
    if (observer_) observer_->MediaRemoved(local->id);
    ++stats_.deleted;
    return std::nullopt;
  }
  if (local) {
    if (media.default_fields.version == static_cast<int16_t>(local->version)) return local;
    ++stats_.updated;
    if (local->dirty == 1 &&
        media.default_fields.updated_at <= local->updated_at.value_or(base::Time())) {
      // An edit here that has not reached the service (its push failed) and is the later
      // change: it stays and goes with the next push, now on the service's version.
      BX_TRY(repo.KeepLocalMediaEdit(ctx, local->id, media.default_fields.version,
                                     media.default_fields.updated_at));
      return std::nullopt;
    }
    BX_TRY(repo.SetRemoteMediaInfo(ctx, ToRemoteMedium(media, meta), local->id));
    ReportPulledUpdate(observer_, *local, media.default_fields.status, media.liked, media.hidden);
    return local;
  }
  if (deleted) return std::nullopt;

  ++stats_.added;
  auto inserted = repo.InsertRemoteMedia(ctx, ToRemoteMedium(media, meta));
  if (inserted) {
    if (!initial_ && inserted->state < 2 && observer_) observer_->MediaAdded(*inserted);
    return *std::move(inserted);
  }
  if (!initial_ || !db::IsConstraintError(inserted.error())) return inserted.error();
  // Stored already: by an interrupted earlier initial pull, or uploaded from here.
  s_.logger.Debug("skipping insert of media item that has already been synced in login sync", "id",
                  id.String(), "err", inserted.error());
  std::optional<db::Medium> existing = repo.FindMediaByRemoteId(ctx, id);
  if (!existing) {
    return base::Errorf("could not find media item after initial sync: %w", inserted.error());
  }
  return existing;
}

void ReportPulledUpdate(MediaObserver* observer, const db::Medium& before, api::MediaStatus status,
                        bool liked, bool hidden) {
  if (!observer) return;
  if (status == api::MediaStatus::kTrashed) {
    observer->MediaRemoved(before.id);
  } else if (static_cast<int64_t>(status) != before.state) {
    observer->MediaStateUpdated(before.id, static_cast<int64_t>(status));
  }
  if (liked != (before.liked == 1)) observer->MediaLikeChanged(before.id, liked);
  if (hidden != (before.hidden == 1)) observer->MediaHideChanged(before.id, hidden);
}

}  // namespace brendolax::sync
