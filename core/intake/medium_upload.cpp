/*
 * Takes one medium from its stored row to the service, or out of the library. The host is asked
 * for the file and the bucket checked, a source is opened and the import runs; both checks are
 * then repeated on the imported row before anything is sent. The source is released once
 * ImportAndSend returns, while Finish may still be waiting in the caller's queue, so Finish must
 * not use the source.
 */
#include "core/intake/medium_upload.h"

#include "core/base/format.h"
#include "core/intake/upload_queue_observer.h"
#include "core/platform/local_media_gone.h"
#include "core/upload/upload_errors.h"
#include "core/utils/run/timing.h"

namespace brendolax::intake {

namespace {

// An unset and an empty reference both count as none. LookUp dereferences the reference unchecked,
// so its callers ask here first.
bool HasLocalReference(const db::Medium& m) {
  return m.local_reference && !m.local_reference->empty();
}

}  // namespace

// Passes an empty follow-up, so Finish runs in place before this returns. A missing row or a
// failed bucket list returns ahead of the reporting below.
base::Result<> MediumUpload::ProcessUploadItem(const base::Context& ctx, int64_t id,
                                               AllowedBuckets& buckets) {
  return utils::MeasureDurationE(p_.logger, "ProcessUploadItem", [&]() -> base::Result<> {
    const std::optional<db::Medium> medium = p_.repo->FindMediaById(ctx, id);
    if (!medium) return base::Errorf("media not found: %d", id);
    const std::string mode = p_.repo->GetBackupMode(ctx);
    const std::vector<std::string> allowed = BX_TRY(buckets.Get());
    base::Result<> uploaded = Upload(ctx, *medium, allowed, mode, {});
    // Outside a run nobody else tells of the failure.
    if (!uploaded && upload::CountsAgainstMedium(ctx, uploaded.error())) {
      p_.logger.Error("failed to upload media item", "id", id, "file", medium->file_name, "err",
                      uploaded.error());
      p_.hub.Error(id, uploaded.error());
    }
    // An error that does not count against the medium is returned as well, only without the log
    // line and the hub report.
    return uploaded;
  });
}

base::Result<> MediumUpload::Upload(const base::Context& ctx, const db::Medium& m,
                                    const std::vector<std::string>& allowed,
                                    std::string_view backup_mode, const FollowUp& follow_up) {
  if (!HasLocalReference(m)) return base::Errorf("upload item %d has no local reference", m.id);
  const std::string& reference = *m.local_reference;
  p_.logger.Info("Processing upload item: " + reference);
  p_.logger.Debug("processing needs import", "id", m.id, "file", reference);

  std::optional<platform::LocalMediaItem> item = BX_TRY(LookUp(ctx, m, "before import"));
  if (!item) return base::Ok();
  // An imported medium keeps the bucket it was filed under, whatever the host
  // reports now.
  if (m.meta_data && !m.local_bucket.empty()) item->Collection = m.local_bucket;
  if (!BucketAllowed(*item, allowed)) return RemoveForBucket(ctx, m, *item);

  upload::UploadSource source = BX_TRY(p_.uploads.PrepareUploadSource(m.id, item->LocalReference));
  // Held in a variable instead of passed on with BX_TRY, so that the release below also runs after
  // a failure. A failed release is logged and leaves the result as it is.
  base::Result<> result = ImportAndSend(ctx, m, allowed, backup_mode, source, follow_up);
  if (auto released = source.Release(); !released) {
    p_.logger.Error("failed to release original reader", "id", m.id, "file", m.file_name, "err",
                    released.error());
  }
  return result;
}

// The medium must have a reference. If deleting the row of a gone file fails, that error is
// returned, so an empty optional means the row is deleted.
base::Result<std::optional<platform::LocalMediaItem>> MediumUpload::LookUp(const base::Context& ctx,
                                                                           const db::Medium& m,
                                                                           std::string_view when) {
  auto item = p_.host.LocalMediaItem(*m.local_reference);
  if (item) return std::optional(std::move(*item));
  p_.logger.Warn(base::Sprintf("local media lookup failed %s", when), "id", m.id, "local_reference",
                 *m.local_reference, "err", item.error(), "nil_item", false);
  // Only a file that is gone leaves the library: an unreadable or unmounted one
  // comes back, and its row must still be there when it does.
  if (!item.error().Is(platform::ErrLocalMediaGone())) return item.error();
  BX_TRY(Remove(ctx, m));
  return std::optional<platform::LocalMediaItem>();
}

// An item without a collection has no bucket to refuse and passes. The platform name decides what
// an empty list means: the tests expect cli to allow a bucket then, and android to refuse it.
bool MediumUpload::BucketAllowed(const platform::LocalMediaItem& item,
                                 const std::vector<std::string>& allowed) const {
  return p_.platform_name == "iOS" || item.Collection.empty() ||
         AllowsBucket(allowed, item.Collection, p_.platform_name);
}

base::Result<> MediumUpload::RemoveForBucket(const base::Context& ctx, const db::Medium& m,
                                             const platform::LocalMediaItem& item) {
  p_.logger.Debug("removing due to upload bucket", "id", m.id, "file", m.file_name, "bucket",
                  item.Collection);
  return Remove(ctx, m);
}

base::Result<> MediumUpload::Remove(const base::Context& ctx, const db::Medium& m) {
  base::Result<> deleted = p_.repo->DeleteMedia(ctx, m.id);
  if (!deleted) {
    p_.logger.Error("failed to delete upload item", "id", m.id, "file", m.file_name, "err",
                    deleted.error());
  }
  p_.hub.MediaRemoved(m.id);
  return deleted;
}

base::Result<> MediumUpload::ImportAndSend(const base::Context& ctx, const db::Medium& m,
                                           const std::vector<std::string>& allowed,
                                           std::string_view backup_mode,
                                           upload::UploadSource& source,
                                           const FollowUp& follow_up) {
  std::optional<db::Medium> imported =
      BX_TRY(p_.uploads.ImportNotImportedMediaItem(ctx, m, backup_mode, source));
  // The import found the file gone and removed the row; the grid still shows it.
  if (!imported) {
    p_.hub.MediaRemoved(m.id);
    return base::Ok();
  }
  // Another id means the medium was merged into an existing row. If 8 is a copy of 7, the import
  // returns 7, and 8 is the one the grid must drop.
  if (imported->id != m.id) {
    p_.hub.MediaRemoved(m.id);
    p_.logger.Debug("duplicate item removed", "id", m.id, "file", imported->file_name);
    return base::Ok();
  }
  db::Medium r = std::move(*imported);
  if (r.state != db::kUploadStatePending) return base::Ok();
  if (!HasLocalReference(r)) {
    return base::Errorf("upload item %d has no local reference after import", r.id);
  }

  p_.logger.Debug("processing needs upload", "id", r.id, "file", *r.local_reference);
  // The file may have gone or moved during the import, so the host is asked again. Its answer is
  // used as it stands: unlike in Upload, the stored bucket does not replace the collection.
  std::optional<platform::LocalMediaItem> item = BX_TRY(LookUp(ctx, r, "before upload"));
  if (!item) return base::Ok();
  if (!BucketAllowed(*item, allowed)) return RemoveForBucket(ctx, r, *item);

  // Set after the last check, so a medium removed above is not shown as processing.
  SetItemState(r.id, screens::kUploadProcessing);
  p_.hub.MediaStateUpdated(r.id, screens::kUploadProcessing);
  if (base::Result<> sent = Send(ctx, r, source); !sent) {
    // Finish does not run after a failed send, so the representations are released here.
    CleanupUploadRepresentations(r);
    return sent;
  }
  if (!follow_up) {
    Finish(ctx, r);
    return base::Ok();
  }
  // The task may run after this call has returned, so it holds a copy of the row and uses its own
  // context. It keeps a bare this, so the MediumUpload must outlive it.
  follow_up([this, r](const base::Context& later) { Finish(later, r); });
  return base::Ok();
}

base::Result<> MediumUpload::Send(const base::Context& ctx, db::Medium& r,
                                  upload::UploadSource& source) {
  SetItemState(r.id, screens::kUploadUploading);
  // The observer is local, so the service must have finished with it when UploadMediaItem returns.
  UploadQueueObserver observer(p_.hub, p_.screens.upload());
  BX_TRY(p_.uploads.UploadMediaItem(ctx, r, observer, source));
  // The hub heard of the confirming, which the indexing's state continues.
  SetItemState(r.id, screens::kUploadIndexing);
  return base::Ok();
}

void MediumUpload::Finish(const base::Context& ctx, const db::Medium& r) {
  // A stopped run leaves the medium to the next index pass, without a warning for each.
  if (p_.index && !ctx.Done()) {
    if (auto indexed = p_.index(ctx, r); !indexed) {
      p_.logger.Warn("failed to index upload item", "id", r.id, "file", r.file_name, "err",
                     indexed.error());
    }
  }
  // Reached even when the indexing failed or was skipped, because the medium is already on the
  // service. The release comes last, since the indexing reads the renditions.
  SetItemState(r.id, screens::kUploadDone);
  p_.hub.MediaStateUpdated(r.id, screens::kUploadDone);
  CleanupUploadRepresentations(r);
}

// Types 0 and 2 are released as photos and type 1 as a video; for other types nothing is released.
// Failures are only logged, as the upload's outcome is already settled.
void MediumUpload::CleanupUploadRepresentations(const db::Medium& m) {
  p_.logger.Debug("cleaning up", "id", m.id, "filename", m.file_name);
  if (!p_.provider) return;
  if (m.type == 0 || m.type == 2) {
    if (auto r = p_.provider->ReleasePhotoUploadRepresentations(m.id, m.file_name); !r)
      p_.logger.Warn("failed to clean photo upload", "id", m.id, "err", r.error());
  } else if (m.type == 1) {
    if (auto r = p_.provider->ReleaseVideoUploadRepresentations(m.id, m.file_name); !r)
      p_.logger.Warn("failed to clean video upload", "id", m.id, "err", r.error());
  }
}

void MediumUpload::SetItemState(int64_t id, int64_t state) {
  if (auto queue = p_.screens.upload()) queue->SetItemState(id, state);
}

}  // namespace brendolax::intake
