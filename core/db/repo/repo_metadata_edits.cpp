// Repo's edits of a medium's metadata record: the pending labels and faces written into
// it before a push, the import's findings, and the user's edits of time, position and
// description. Every write of the record marks the medium dirty and leaves media of
// received shares untouched; a user's edit also stamps the row's change time, which the
// pull and the conflict rule compare, while the labels and faces keep the row's time
// (both sides merge them into whichever record wins). An edit that finds the row
// unchanged fails and rolls back, so nothing it marked on the way stays.
#include "core/db/repo/repo_metadata_edits.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/id.h"
#include "core/base/format.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/db/sql/query_descriptor.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

constexpr int64_t kLabelTypeTime = 0;
constexpr int64_t kLabelTypeLocation = 1;
constexpr int64_t kLabelTypeKeyword = 6;

constexpr query::Exec<int64_t, int64_t> kSetFaceEmbeddingClean{
    "-- name: SetFaceEmbeddingClean :exec\n"
    "UPDATE face_embeddings SET dirty = 0 WHERE id = ? AND media_id = ?;\n"};
// What a face's record carries of its row, as the push maps it: the core flag and the
// service id of its person ("0" for none, or one the service does not know yet).
struct FaceAsSent {
  bool core = false;
  std::string cluster;

  auto Columns() { return std::tie(core, cluster); }
};
constexpr query::Many<FaceAsSent, int64_t, int64_t> kFaceAsSent{
    "-- name: FaceAsSent :many\n"
    "SELECT f.core, IFNULL(c.remote_id, '0') FROM face_embeddings f LEFT JOIN clusters c"
    " ON c.id = f.cluster_id AND c.state = 0 WHERE f.id = ? AND f.media_id = ?\n"};
// The service ids of the persons a face is excluded from, mapped the same way.
constexpr query::Many<std::string, int64_t> kExclusionsAsSent{
    "-- name: ExclusionsAsSent :many\n"
    "SELECT IFNULL(c.remote_id, '0') FROM face_cluster_exclusions e LEFT JOIN clusters c"
    " ON c.id = e.cluster_id AND c.state = 0 WHERE e.face_id = ?\n"};
// The rows the last statement on the transaction's connection changed.
constexpr query::One<int64_t> kChanges{
    "-- name: Changes :one\n"
    "SELECT changes()\n"};

base::Error UnchangedRow(int64_t rows) {
  return base::Errorf("expected 1 row got %d when updating metadata", rows);
}

base::Result<Bytes> Encoded(const api::MediaMetaData& record) {
  auto bytes = EncodeMetaData(record);
  if (!bytes) return base::Errorf("failed to encode metadata: %w", bytes.error());
  return std::move(*bytes);
}

// Encodes `record` into row `id`, stamped `edited_at` when it is a user's edit; the row
// must change.
base::Result<> WriteMetaData(const Ctx& ctx, const Db& tx, int64_t id,
                             const api::MediaMetaData& record,
                             const std::optional<base::Time>& edited_at = std::nullopt) {
  Bytes bytes = BX_TRY(Encoded(record));
  const int64_t rows = BX_TRY(
      tx.UpdateMetaData(ctx, {.meta_data = std::move(bytes), .updated_at = edited_at, .id = id}));
  if (rows != 1) return UnchangedRow(rows);
  return base::Ok();
}

// Writes capture time, record and sort key into row `id`, stamped `edited_at`; the number
// of rows changed.
base::Result<int64_t> UpdateTimestamp(const Ctx& ctx, const Db& tx, int64_t id,
                                      const base::Time& ts, Bytes meta_data,
                                      const base::Time& edited_at) {
  BX_TRY(tx.UpdateTimestamp(ctx, {.ts = ts,
                                  .meta_data = std::move(meta_data),
                                  .sort_order = utils::CalculateOrder(ts, id),
                                  .updated_at = edited_at,
                                  .id = id}));
  // Asked on the transaction's own connection, right after the update.
  return kChanges(tx, ctx);
}

// As UpdateTimestamp for `record`; the row must change.
base::Result<> WriteTimestamp(const Ctx& ctx, const Db& tx, int64_t id, const base::Time& ts,
                              const api::MediaMetaData& record, const base::Time& edited_at) {
  const int64_t rows = BX_TRY(UpdateTimestamp(ctx, tx, id, ts, BX_TRY(Encoded(record)), edited_at));
  if (rows != 1) return UnchangedRow(rows);
  return base::Ok();
}

// The row's record; "media has no metadata" for a row without one. With `read_failure`
// a failed read is wrapped in it and a failed decode named; without, both come back as
// they are.
base::Result<api::MediaMetaData> ReadRecord(const Ctx& ctx, const Db& tx, int64_t id,
                                            const char* read_failure = nullptr) {
  auto medium = tx.FindMediaById(ctx, id);
  if (!medium) {
    if (!read_failure) return std::move(medium).error();
    return base::Errorf(read_failure, medium.error());
  }
  if (!medium->meta_data) return base::Error("media has no metadata");
  auto record = medium->GetMetaData();
  if (!record) {
    if (!read_failure) return std::move(record).error();
    return base::Errorf("failed to decode metadata: %w", record.error());
  }
  return std::move(**record);
}

bool SameVector(const api::FaceEmbedding& a, const api::FaceEmbedding& b) {
  return a.embedding == b.embedding;
}

// Service ids as the store keeps them; nothing when one does not read as an id.
std::optional<std::vector<api::ID>> SortedIds(const std::vector<std::string>& texts) {
  std::vector<api::ID> ids;
  for (const std::string& text : texts) {
    auto id = api::ID::FromString(text);
    if (!id) return std::nullopt;
    ids.push_back(*id);
  }
  std::ranges::sort(ids);
  return ids;
}

// True while the row of `face` (of medium `media_id`) still holds what the record
// carries of it: its person, the persons it is excluded from and its core flag, the
// fields that clustering and the user change while a push runs.
base::Result<bool> StillAsSent(const Ctx& ctx, const Db& tx, int64_t media_id,
                               const api::FaceEmbedding& face) {
  const std::vector<FaceAsSent> rows = BX_TRY(kFaceAsSent(tx, ctx, face.id, media_id));
  if (rows.empty() || rows.front().core != face.is_core_point) return false;
  const auto cluster = SortedIds({rows.front().cluster});
  if (!cluster || cluster->front() != face.cluster_id.value_or(api::ID(0))) return false;
  const auto excluded = SortedIds(BX_TRY(kExclusionsAsSent(tx, ctx, face.id)));
  std::vector<api::ID> sent = face.excluded_cluster_ids;
  std::ranges::sort(sent);
  return excluded == sent;
}

}  // namespace

RepoMetadataEdits::~RepoMetadataEdits() = default;

base::Result<> RepoMetadataEdits::SetSearchLabelsMetadata(const Ctx& ctx, int64_t id) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    api::MediaMetaData record = BX_TRY(ReadRecord(ctx, tx, id, "failed to get meta data: %w"));
    auto pending = tx.GetPendingSearchLabelsForMedia(ctx, id);
    if (!pending) return base::Errorf("failed to get pending search labels: %w", pending.error());
    if (pending->empty()) return base::Ok();

    std::vector<api::ID>& labels = record.search_labels;
    const std::vector<api::ID> before = labels;
    for (const GetPendingSearchLabelsForMediaRow& row : *pending) {
      const SearchLabel& label = row.label;
      const api::ID remote = BX_TRY(api::ID::FromString(label.remote_id.value_or("")));
      const MediaLabelPair relation{.media_id = id, .label_id = label.id};
      if (row.relation_state == 0) {
        // An empty keyword label only marks the medium as looked at.
        const bool placeholder = label.label_type == kLabelTypeKeyword && label.text.empty();
        if (!placeholder && std::find(labels.begin(), labels.end(), remote) == labels.end()) {
          labels.push_back(remote);
        }
        if (auto done = tx.SetRemoteMediaSearchTagClean(ctx, relation); !done) {
          return base::Errorf("failed to set remote media search tag clean: %w", done.error());
        }
      } else if (row.relation_state == 1) {
        if (auto it = std::find(labels.begin(), labels.end(), remote); it != labels.end()) {
          labels.erase(it);
        }
        if (auto done = tx.RemoveMediaSearchTag(ctx, relation); !done) {
          return base::Errorf("failed to remove media search tag: %w", done.error());
        }
      } else {
        return base::Errorf("invalid label state: %d", row.relation_state);
      }
    }
    if (labels == before) return base::Ok();
    return WriteMetaData(ctx, tx, id, record);
  });
}

base::Result<> RepoMetadataEdits::SetFaceEmbeddingMetadata(
    const Ctx& ctx, int64_t id, std::span<const api::FaceEmbedding> faces) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    api::MediaMetaData record = BX_TRY(ReadRecord(ctx, tx, id, "failed to get metadata: %w"));
    std::vector<api::FaceEmbedding>& stored = record.face_embeddings;
    for (const api::FaceEmbedding& face : faces) {
      auto same = std::find_if(stored.begin(), stored.end(), [&](const api::FaceEmbedding& s) {
        return s.id == face.id || SameVector(s, face);
      });
      if (same == stored.end()) {
        stored.push_back(face);
        continue;
      }
      // A face's vector is biometric data: only its size reaches the log.
      logger_.Debug("face embedding already exists in media metadata, updating...", "media id", id,
                    "face id", face.id, "embedding length",
                    static_cast<int64_t>(face.embedding.size()));
      *same = face;
    }
    BX_TRY(WriteMetaData(ctx, tx, id, record));
    // Checked inside the transaction, which a face changed since rolls back.
    for (const api::FaceEmbedding& face : faces) {
      if (!BX_TRY(StillAsSent(ctx, tx, id, face))) return ErrChangedSinceRead();
      if (auto done = kSetFaceEmbeddingClean(tx, ctx, face.id, id); !done) {
        return base::Errorf("error setting face embeddings clean for media %d: %w", id,
                            done.error());
      }
    }
    return base::Ok();
  });
}

base::Result<Medium> RepoMetadataEdits::SetImportInfo(const Ctx& ctx, int64_t id,
                                                      const MediaImportInfo& info) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<Medium> {
    auto medium = tx.FindMediaById(ctx, id);
    if (!medium) return base::Errorf("failed to get medium for metadata: %w", medium.error());
    auto decoded = medium->GetMetaData();
    if (!decoded) return base::Errorf("failed to decode metadata: %w", decoded.error());
    api::MediaMetaData record = decoded->value_or(api::MediaMetaData{});
    record.media_type = static_cast<api::MediaType>(info.media_type);
    record.name = info.file_name;
    record.file_size = static_cast<uint32_t>(info.file_size);
    record.height = info.height;
    record.width = info.width;
    record.gps_coords = info.gps;
    record.device = info.device;
    record.timestamp = info.ts.value_or(base::Time());  // the record's zero time is none
    record.xxh3_hash = info.xxh3;
    record.sha1_hash = info.sha1;
    record.photo_meta_data = info.photo;
    record.video_meta_data = info.video;
    record.description = info.description;
    auto done = tx.SetImportData(ctx, {.meta_data = BX_TRY(Encoded(record)),
                                       .sha1 = info.sha1,
                                       .ts = CaptureTime(info.ts),
                                       .sort_order = SortKey(info.ts, id),
                                       .updated_at = clock_.Now(),
                                       .xxh3 = static_cast<int64_t>(info.xxh3),
                                       .local_mtime_ns = info.local_mtime_ns,
                                       .id = id});
    if (!done) return base::Errorf("failed to set import data: %w", done.error());
    return tx.FindMediaById(ctx, id);
  });
}

base::Result<> RepoMetadataEdits::BulkUpdateMetadata(
    const Ctx& ctx, std::span<const int64_t> ids, const std::optional<base::Time>& ts,
    const std::optional<api::GpsCoordinates>& gps) {
  if (!ts && !gps) return base::Error("Nothing to update");
  auto lock = WriteLock();
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (int64_t id : ids) {
      auto medium = tx.FindMediaById(ctx, id);
      if (!medium) return base::Errorf("failed to get medium: %w", medium.error());
      api::MediaMetaData record;
      if (medium->meta_data && !medium->meta_data->empty()) {
        auto decoded = medium->GetMetaData();
        if (!decoded) return base::Errorf("failed to decode metadata: %w", decoded.error());
        record = std::move(**decoded);
      }
      if (gps) {
        record.gps_coords = gps;
        auto marked = tx.MarkDeletedMediaSearchTagsForCategory(
            ctx, {.media_id = id, .label_type = kLabelTypeLocation});
        if (!marked) {
          return base::Errorf("failed to mark deleted media search tags: %w", marked.error());
        }
      }
      if (!ts) {
        BX_TRY(WriteMetaData(ctx, tx, id, record, now));
        continue;
      }
      record.timestamp = *ts;
      auto rows = UpdateTimestamp(ctx, tx, id, *ts, BX_TRY(Encoded(record)), now);
      if (!rows) return base::Errorf("failed to update timestamp: %w", rows.error());
      if (*rows != 1) return UnchangedRow(*rows);
      auto purged =
          tx.PurgeMediaSearchTagsForCategory(ctx, {.media_id = id, .label_type = kLabelTypeTime});
      if (!purged) {
        return base::Errorf("failed to purge media search tags for category: %w", purged.error());
      }
    }
    return base::Ok();
  });
}

base::Result<> RepoMetadataEdits::PurgeTimeTagsForMedium(const Ctx& ctx, int64_t id) {
  auto lock = WriteLock();
  return q_.PurgeMediaSearchTagsForCategory(ctx, {.media_id = id, .label_type = kLabelTypeTime});
}

base::Result<> RepoMetadataEdits::SetDescription(const Ctx& ctx, int64_t id,
                                                 std::string_view text) {
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    api::MediaMetaData record = BX_TRY(ReadRecord(ctx, tx, id));
    record.description =
        text.empty() ? std::nullopt : std::optional<std::string>(std::string(text));
    return WriteMetaData(ctx, tx, id, record, now);
  });
}

base::Result<> RepoMetadataEdits::SetTimestamp(const Ctx& ctx, int64_t id, const base::Time& ts) {
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.MarkDeletedMediaSearchTagsForCategory(
        ctx, {.media_id = id, .label_type = kLabelTypeTime}));
    api::MediaMetaData record = BX_TRY(ReadRecord(ctx, tx, id));
    record.timestamp = ts;
    return WriteTimestamp(ctx, tx, id, ts, record, now);
  });
}

base::Result<> RepoMetadataEdits::SetGPS(const Ctx& ctx, int64_t id,
                                         const std::optional<api::GpsCoordinates>& gps) {
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.MarkDeletedMediaSearchTagsForCategory(
        ctx, {.media_id = id, .label_type = kLabelTypeLocation}));
    api::MediaMetaData record = BX_TRY(ReadRecord(ctx, tx, id));
    record.gps_coords = gps;
    // A record without a capture time (a row dated from elsewhere, as a Takeout
    // sidecar's creation time) leaves the row's time and sort key as they are.
    if (!CaptureTime(record.timestamp)) return WriteMetaData(ctx, tx, id, record, now);
    return WriteTimestamp(ctx, tx, id, record.timestamp, record, now);
  });
}

}  // namespace brendolax::db
