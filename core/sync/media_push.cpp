#include "core/sync/media_push.h"

#include <set>
#include <string>
#include <vector>

#include "core/api/batched_request.h"
#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/sync/media_pull.h"
#include "core/sync/time_labels.h"

namespace brendolax::sync {

namespace {

crypto::ByteView OrEmpty(const std::optional<crypto::Bytes>& bytes) {
  return bytes ? crypto::ByteView(*bytes) : crypto::ByteView();
}

}  // namespace

base::Result<> RemoteSyncService::SyncLocalMediaChanges(const base::Context& ctx,
                                                        MediaObserver* observer) {
  return MediaPush(services_, observer).Run(ctx);
}

base::Result<> MediaPush::Run(const base::Context& ctx) {
  auto modified = s_.repo->GetLocallyModifiedMedia(ctx);
  if (!modified) return base::Errorf("couldn't find local media changes: %w", modified.error());
  if (modified->empty()) return base::Ok();
  s_.logger.Info("updating local media changes", "count", modified->size());
  // Read after the rows: a medium whose face was moved since its record took its faces
  // would go without the move, a state neither device wrote; it stays dirty and goes with
  // the next push, which writes the move into it first.
  auto moved = s_.repo->GetPendingFaceEmbeddingMedia(ctx);
  if (!moved) return base::Errorf("couldn't find media with moved faces: %w", moved.error());
  std::set<int64_t> waiting;
  for (const auto& medium : *moved) waiting.insert(medium.id);

  std::vector<db::Medium> rows;
  std::vector<api::PushMediaRequestItem> items;
  for (db::Medium& row : *modified) {
    if (waiting.contains(row.id)) {
      s_.logger.Debug("a medium with faces moved since its record was written waits", "id", row.id);
      continue;
    }
    auto id = api::ID::FromString(row.remote_id.value_or(""));
    if (!id) {
      s_.logger.Error("couldn't read the remote id of media", "id", row.id, "err", id.error());
      continue;
    }
    api::PushMediaRequestItem item{.media_id = *id,
                                   .status = static_cast<api::MediaStatus>(row.state),
                                   .liked = row.liked == 1,
                                   .hidden = row.hidden == 1,
                                   .version = static_cast<int16_t>(row.version),
                                   .timestamp = row.ts};
    if (auto sealed = crypto::Encrypt(OrEmpty(row.meta_data), OrEmpty(row.key))) {
      item.cry_meta = *std::move(sealed);
    } else {
      s_.logger.Error("couldn't encrypt media metadata for media", "id", row.id, "err",
                      sealed.error());
    }
    items.push_back(std::move(item));
    rows.push_back(std::move(row));
  }

  return api::BatchedRequest<api::PushMediaRequestItem>(
      ctx, items,
      [&](const base::Context& c, const std::vector<api::PushMediaRequestItem>& batch) {
        return s_.client->PushMediaChanges(c, batch);
      },
      [&](const base::Context& c, const api::PushMediaConflictResponse& conflicts,
          size_t offset) -> base::Result<> {
        if (!conflicts.empty()) {
          s_.logger.Info("resolving update conflicts", "count", conflicts.size());
        }
        const size_t size = std::min(kMediaPushBatchSize, rows.size() - offset);
        if (auto resolved = Resolve(c, std::span(rows).subspan(offset, size), conflicts);
            !resolved) {
          return base::Errorf("couldn't resolve conflicts: %w", resolved.error());
        }
        return base::Ok();
      },
      kMediaPushBatchSize);
}

base::Result<> MediaPush::Resolve(const base::Context& ctx, std::span<const db::Medium> batch,
                                  const api::PushMediaConflictResponse& conflicts) {
  std::set<std::string> pushed;
  for (const db::Medium& row : batch) pushed.insert(row.remote_id.value_or(""));
  std::set<int64_t> settled;
  for (const api::Media& service : conflicts) {
    // A reply may name media of other batches or none of ours: only this batch's count.
    const std::string remote_id = service.default_fields.id.String();
    if (!pushed.contains(remote_id)) continue;
    const std::optional<db::Medium> row =
        BX_TRY(s_.repo->FindMediaByRemoteId(ctx, service.default_fields.id));
    if (!row) continue;
    settled.insert(row->id);
    // A row without an update time has the earliest one.
    const base::Time local = row->updated_at.value_or(base::Time());
    const bool service_wins = service.default_fields.updated_at > local;
    if (service_wins && BX_TRY(TakeService(ctx, *row, service))) continue;
    // The local edit wins, or was made after the row was read: it goes again, now with
    // the service's version and what the service's record found on the medium.
    auto service_record = crypto::Decrypt(OrEmpty(service.cry_meta), OrEmpty(row->key));
    if (!service_record) {
      s_.logger.Warn("couldn't open the service's metadata of a conflicting medium", "id", row->id,
                     "err", service_record.error());
    }
    BX_TRY(s_.repo->KeepLocalMediaEdit(
        ctx, row->id, service.default_fields.version, service.default_fields.updated_at,
        service_record ? std::optional(*std::move(service_record)) : std::nullopt));
  }
  std::vector<db::Medium> accepted;
  for (const db::Medium& row : batch) {
    if (!settled.contains(row.id)) accepted.push_back(row);
  }
  BX_TRY(s_.repo->MarkMediaPushed(ctx, accepted));
  return base::Ok();
}

base::Result<bool> MediaPush::TakeService(const base::Context& ctx, const db::Medium& row,
                                          const api::Media& service) {
  const crypto::Bytes meta_data =
      BX_TRY(crypto::Decrypt(OrEmpty(service.cry_meta), OrEmpty(row.key)));
  static const api::Codec codec;
  const api::MediaMetaData meta = BX_TRY(codec.Decode(meta_data));
  const db::ServiceMedium taken{.state = static_cast<int64_t>(service.default_fields.status),
                                .liked = service.liked,
                                .hidden = service.hidden,
                                .version = service.default_fields.version,
                                .format = service.default_fields.format,
                                .meta_data = meta_data,
                                .updated_at = service.default_fields.updated_at};
  if (!BX_TRY(s_.repo->TakeServiceMedium(ctx, row, taken))) return false;
  ReportPulledUpdate(observer_, row, service.default_fields.status, service.liked, service.hidden);
  // Its labels and faces at once: a row showing the service's record with the persons of
  // its own faces would hold what neither side wrote.
  const std::optional<db::Medium> taken_row =
      BX_TRY(s_.repo->FindMediaByRemoteId(ctx, service.default_fields.id));
  if (taken_row) {
    static const MediaPullProgress kUnreported;
    BX_TRY(MediaPull(s_, nullptr, kUnreported).FollowTakenRecord(ctx, *taken_row, meta));
  }
  // The time labels compare the record's capture time with the one the row had.
  BX_TRY(RefreshTimeLabels(ctx, s_, row, meta.timestamp));
  return true;
}

}  // namespace brendolax::sync
