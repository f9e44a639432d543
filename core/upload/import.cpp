// The import of a waiting medium: its hashes and duplicates, its album, its
// dimensions and capture metadata, and its upload state by the backup mode.
#include <istream>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/db/sql/sql_error.h"
#include "core/photo/extract_metadata.h"
#include "core/platform/local_media_gone.h"
#include "core/search/original_stream.h"
#include "core/upload/platform_device.h"
#include "core/upload/upload_errors.h"
#include "core/upload/upload_service.h"
#include "core/utils/time/capture_time.h"
#include "core/utils/time/name_time.h"

namespace brendolax::upload {

namespace {

uint64_t BigEndian64(crypto::ByteView bytes) {
  uint64_t value = 0;
  for (uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

// The first row other than `id`, in the order the repository gave them.
const db::Medium* OtherRow(const db::DuplicateCheck& check, int64_t id) {
  if (check.stored) return nullptr;
  for (const db::Medium& row : check.duplicates) {
    if (row.id != id) return &row;
  }
  return nullptr;
}

// What the row knew before the import (a Takeout sidecar, an earlier edit) wins
// over the file: a valid time, a position, a description that says something.
void MergeStored(const api::MediaMetaData& stored, api::MediaMetaData& record) {
  if (utils::IsValidTimestamp(stored.timestamp)) record.timestamp = stored.timestamp;
  if (stored.gps_coords) record.gps_coords = stored.gps_coords;
  if (stored.description && !stored.description->empty()) record.description = stored.description;
}

// The state of the file that the import reads, once it has stopped changing; none for a
// source without one of its own (an extracted copy).
base::Result<std::optional<FileState>> SettledState(const base::Context& ctx,
                                                    const UploadSource& source, base::Clock& clock,
                                                    const base::Logger& logger) {
  if (!source.Opened()) return std::nullopt;
  auto settled = SettledFileState(ctx, source.LocalReference(), *source.Opened(), clock);
  if (!settled && settled.error().Is(ErrFileChanged())) {
    logger.Info("file still being written, leaving it queued", "local_reference",
                source.LocalReference());
  }
  return BX_TRY(std::move(settled));
}

// Fails unless the file still has the state that the import read it in.
base::Result<> CheckStillAsRead(const UploadSource& source,
                                const std::optional<FileState>& settled) {
  if (!settled) return base::Ok();
  if (!BX_TRY(ReadFileState(source.LocalReference())).SameVersion(*settled)) {
    return base::Errorf("%s changed while it was imported: %w", source.LocalReference(),
                        ErrFileChanged());
  }
  return base::Ok();
}

}  // namespace

base::Time UploadService::FallbackTime(std::string_view name, std::string_view date_added) const {
  if (auto from_name = utils::ExtractTimeFromName(name)) return from_name->UTC();
  if (!date_added.empty()) {
    if (auto added = base::Time::ParseRFC3339(date_added)) return *added;
  }
  return clock_.Now();
}

base::Result<std::optional<db::Medium>> UploadService::ImportNotImportedMediaItem(
    const base::Context& ctx, const db::Medium& medium, std::string_view backup_mode,
    UploadSource& source) const {
  if (!medium.local_reference) return base::Errorf("local reference is nil id=%d", medium.id);
  const std::string& reference = *medium.local_reference;
  // A medium that reached the service is never imported or queued again. Imports that raced
  // an upload in another process left such rows queued, and each pass would send them anew;
  // this puts them back to the state of an upload.
  if (medium.remote_id) {
    logger_.Warn("medium queued again after its upload, keeping it uploaded", "id", medium.id,
                 "remoteId", *medium.remote_id);
    BX_TRY(repo_->SetMediaState(ctx, medium.id, db::kUploadStateUploaded));
    db::Medium uploaded = medium;
    uploaded.state = db::kUploadStateUploaded;
    return std::optional<db::Medium>(std::move(uploaded));
  }

  auto found = platform_->LocalMediaItem(reference);
  if (!found) {
    logger_.Error("failed to get local media item apparently its gone now", "local_reference",
                  reference, "err", found.error());
    // A file out of reach (an unmounted drive) comes back: its row stays for it.
    if (!found.error().Is(platform::ErrLocalMediaGone())) return found.error();
    BX_TRY(repo_->DeleteMedia(ctx, medium.id));
    return std::optional<db::Medium>();
  }
  platform::LocalMediaItem item = *std::move(found);
  media::ReadCloserWithSize& reader = source.Reader();
  // Everything below must read one version of the file: a copy still under way is left
  // queued, and the state recorded here must still hold when the upload is confirmed.
  const std::optional<FileState> settled = BX_TRY(SettledState(ctx, source, clock_, logger_));

  auto xxh3_bytes = crypto::XxHash3Reader(reader);
  if (!xxh3_bytes) {
    return base::Errorf("failed to calculate xxh3Hash for item %s: %w", item.Name,
                        xxh3_bytes.error());
  }
  const uint64_t xxh3 = BigEndian64(*xxh3_bytes);

  if (auto filed = CreateCollectionForMedia(ctx, item, medium.id); !filed) {
    return base::Errorf("failed to associate item to local collection %s: %w", reference,
                        filed.error());
  }

  const db::DuplicateCheck by_xxh3 = BX_TRY(repo_->SetXxh3OrFindDuplicates(ctx, medium.id, xxh3));
  if (const db::Medium* kept = OtherRow(by_xxh3, medium.id)) {
    logger_.Debug("same xxHash detected", "local_reference", reference, "name", item.Name);
    return std::optional<db::Medium>(BX_TRY(HandleDuplicate(ctx, *kept, medium)));
  }

  if (auto reset = reader.Reset(); !reset) {
    logger_.Error("failed to reset original reader", "err", reset.error());
  }
  auto sha1 = crypto::Sha1HashReader(reader);
  if (!sha1) {
    return base::Errorf("failed to calculate sha1 hash for item %s: %w", item.Name, sha1.error());
  }
  const db::DuplicateCheck by_sha1 = BX_TRY(repo_->SetSha1OrFindDuplicates(ctx, medium.id, *sha1));
  if (const db::Medium* kept = OtherRow(by_sha1, medium.id)) {
    logger_.Debug("same sha1 detected, setting local reference", "local_reference", reference,
                  "name", medium.file_name);
    return std::optional<db::Medium>(BX_TRY(HandleDuplicate(ctx, *kept, medium)));
  }

  if (item.DateAdded.empty() && medium.ts && utils::IsValidTimestamp(*medium.ts)) {
    item.DateAdded = medium.ts->FormatRFC3339();
  }
  // The metadata readers open the file by name: an archive member's extracted
  // copy.
  platform::LocalMediaItem readable = item;
  readable.LocalReference = source.LocalReference();

  api::MediaMetaData record;
  if (medium.type == platform::kMediaTypeVideo) {
    record = BX_TRY(media_provider_->GetVideoMetaData(ctx, readable));
  } else {
    // Every reader the platform hands out rewinds, which is all the
    // extraction's stream needs to seek.
    if (auto reset = reader.Reset(); !reset) {
      return base::Errorf("original photo reader does not support seeking: %s: %w", item.Name,
                          reset.error());
    }
    search::OriginalStreamBuf buffer(reader);
    std::istream in(&buffer);
    PlatformDevice device(*platform_);
    const photo::PhotoItem photo_item{.local_reference = readable.LocalReference,
                                      .name = readable.Name,
                                      .date_added = readable.DateAdded,
                                      .gps_latitude = readable.GPSLatitude,
                                      .gps_longitude = readable.GPSLongitude};
    record = BX_TRY(photo::ExtractPhotoMetaData(ctx, photo_item, device, in, logger_, clock_));
  }
  if (record.width == 0 || record.height == 0) {
    return base::Errorf("failed to detect width/height %s -> %s", reference, item.Name);
  }
  logger_.Debug("found metadata for item", "metadata", record.String(), "parsed", item.Name);

  if (medium.meta_data && !medium.meta_data->empty()) {
    auto stored = api::Codec().Decode(*medium.meta_data);
    if (!stored) return base::Errorf("failed to decode metadata for item %s", item.Name);
    MergeStored(*stored, record);
  }
  if (sidecars_) sidecars_->Apply(item, record);

  if (record.timestamp.IsZero()) record.timestamp = FallbackTime(record.name, item.DateAdded);

  BX_TRY(CheckStillAsRead(source, settled));
  const std::optional<int64_t> mtime_ns =
      settled ? std::optional(settled->modified_ns) : std::nullopt;
  auto stored = repo_->SetImportInfo(ctx, medium.id,
                                     db::MediaImportInfo{.media_type = medium.type,
                                                         .file_name = item.Name,
                                                         .file_size = reader.Size(),
                                                         .height = record.height,
                                                         .width = record.width,
                                                         .gps = record.gps_coords,
                                                         .device = record.device,
                                                         .ts = record.timestamp,
                                                         .xxh3 = xxh3,
                                                         .sha1 = *sha1,
                                                         .photo = record.photo_meta_data,
                                                         .video = record.video_meta_data,
                                                         .description = record.description,
                                                         .local_mtime_ns = mtime_ns});
  if (!stored) {
    return base::Errorf("failed to add upload to local media item %s: %w", reference,
                        stored.error());
  }
  db::Medium imported = *std::move(stored);
  imported.local_reference = item.LocalReference;

  const bool queued = backup_mode == "all";
  if (auto set = repo_->SetImportedState(
          ctx, medium.id, queued ? db::kUploadStatePending : db::kUploadStateIgnored);
      !set) {
    return base::Errorf("failed to set media state to scanned for item %d: %w", medium.id,
                        set.error());
  }
  if (queued) {
    logger_.Debug("added upload", "local_reference", item.LocalReference, "type", medium.type,
                  "size", reader.Size(), "metadata", record.String());
  } else {
    logger_.Debug("added ignored", "id", medium.id, "item", item.Name, "type", medium.type, "size",
                  reader.Size(), "metadata", record.String());
  }
  return std::optional<db::Medium>(std::move(imported));
}

base::Result<db::Medium> UploadService::HandleDuplicate(const base::Context& ctx, db::Medium kept,
                                                        const db::Medium& duplicate) const {
  logger_.Debug("found duplicate", "original", kept.String(), "duplicate", duplicate.String());
  auto albums = repo_->GetCollectionsForMedium(ctx, duplicate.id);
  if (!albums) {
    return base::Errorf("failed to get collections for duplicate %d: %w", duplicate.id,
                        albums.error());
  }
  for (int64_t album : *albums) {
    auto added = repo_->AddMediaToCollection(ctx, album, kept.id);
    if (added) continue;
    if (!db::IsConstraintError(added.error())) return added.error();
    logger_.Debug("collection already contains media", "collection", album, "media",
                  duplicate.String());
  }
  if (auto deleted = repo_->DeleteMedia(ctx, duplicate.id); !deleted) {
    return base::Errorf("failed to delete media %d: %w", duplicate.id, deleted.error());
  }
  if (duplicate.local_reference && kept.local_reference != duplicate.local_reference) {
    if (auto set = repo_->SetMediaLocalReferenceById(ctx, kept.id, duplicate.local_reference);
        !set) {
      return base::Errorf("failed to set local reference for original media %d: %w", kept.id,
                          set.error());
    }
    kept.local_reference = duplicate.local_reference;
  }
  if (!duplicate.local_bucket.empty() && duplicate.local_bucket != kept.local_bucket) {
    if (auto set = repo_->SetMediaLocalBucketById(ctx, kept.id, duplicate.local_bucket); !set) {
      return base::Errorf("failed to set local bucket for original media %d: %w", kept.id,
                          set.error());
    }
    kept.local_bucket = duplicate.local_bucket;
  }
  return kept;
}

}  // namespace brendolax::upload
