/*
 * Queues media for upload, files them into albums and opens the bytes an upload reads.
 * PrepareUploadSource yields the source that UploadMediaItem takes, either the original file or a
 * staged copy of a zip member. The only state changed after construction is the concurrency
 * override, which a shared mutex guards so that it can be set while uploads read it.
 */
#include "core/upload/upload_service.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/base/format.h"
#include "core/base/joined_error.h"
#include "core/base/stop.h"
#include "core/crypto/random.h"
#include "core/db/sql/sql_error.h"
#include "core/platform/readers/file_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/upload/album_filing.h"
#include "core/upload/zip_staging.h"

namespace brendolax::upload {

namespace {

// A state that queuing leaves alone, like the uploaded ones.
constexpr db::UploadState kUploadStateNeverQueued = -7;

}  // namespace

// The transfer is built from the members, not from the moved-from parameters. Members are
// initialised in the order of their declaration, so logger_ and upload_client_ must be declared
// before transfer_, and the upload client must not be null.
UploadService::UploadService(std::shared_ptr<db::Repo> repo, base::Logger logger,
                             std::shared_ptr<const UploadClient> upload_client,
                             std::shared_ptr<platform::Provider> media_provider,
                             std::shared_ptr<const api::ApiClient> client,
                             std::shared_ptr<platform::Platform> platform,
                             std::shared_ptr<MetadataSidecar> sidecars, int upload_concurrency,
                             base::Clock& clock)
    : repo_(std::move(repo)),
      logger_(std::move(logger)),
      upload_client_(std::move(upload_client)),
      media_provider_(std::move(media_provider)),
      client_(std::move(client)),
      platform_(std::move(platform)),
      sidecars_(std::move(sidecars)),
      clock_(clock),
      upload_concurrency_(upload_concurrency),
      transfer_(logger_, *upload_client_, clock) {}

void UploadService::SetUploadConcurrencyOverride(int concurrency) {
  std::unique_lock lock(override_mu_);
  override_concurrency_ = concurrency;
}

void UploadService::ClearUploadConcurrencyOverride() { SetUploadConcurrencyOverride(0); }

int UploadService::CurrentUploadConcurrency() const {
  std::shared_lock lock(override_mu_);
  // Zero or less means no override: with 4 configured, an override of 2 gives 2, and clearing it
  // gives 4 again.
  return override_concurrency_ > 0 ? override_concurrency_ : upload_concurrency_;
}

base::Result<> UploadService::AddUpload(const base::Context& ctx, int64_t media_id,
                                        face::MediaObserver& observer) const {
  const std::optional<db::Medium> medium = repo_->FindMediaById(ctx, media_id);
  if (!medium) return base::Errorf("could not find media with id: %d", media_id);
  // These states succeed without a write or a call to the observer; a medium in state 0 goes on to
  // be marked.
  if (medium->state > 0 || medium->state == kUploadStateNeverQueued) return base::Ok();
  BX_TRY(repo_->MarkForUpload(ctx, media_id));
  // Told only after the mark is stored, so the observer never hears of a pending state that failed
  // to be written.
  observer.MediaStateUpdated(media_id, db::kUploadStatePending);
  return base::Ok();
}

base::Result<> UploadService::CreateCollectionForMedia(const base::Context& ctx,
                                                       const platform::LocalMediaItem& item,
                                                       int64_t media_id) const {
  if (!IsFiledIntoAlbum(item.Name, item.Collection)) return base::Ok();
  auto key = crypto::RandomBytes(crypto::kKeySize);
  if (!key) base::StopProgram(key.error().Message());
  const db::Collection album =
      BX_TRY(repo_->FindOrCreateCollection(ctx, item.Collection, *key, std::nullopt));
  // A constraint error does not end the call, so the cover below is still seen to; any other error
  // is returned.
  if (auto added = repo_->AddMediaToCollection(ctx, album.id, media_id);
      !added && !db::IsConstraintError(added.error())) {
    return added;
  }
  // Judged by the album as it was read above, before the medium was added.
  if (album.cover_media_id) return base::Ok();
  // Not cut short by the caller's cancellation: an album that got its first medium keeps
  // it as its cover.
  return repo_->UpdateCoverId(base::Context::Background(), media_id, album.id);
}

base::Result<UploadSource> UploadService::PrepareUploadSource(
    int64_t media_id, const std::string& local_reference) const {
  if (!platform::IsZipMemberPath(local_reference)) {
    // Read before the file is opened: should another file take its name in between, the
    // name no longer gives this state, and the upload is refused before it is confirmed.
    base::Result<FileState> opened = ReadFileState(local_reference);
    // A failure to open is returned ahead of a failed state read, which is why the state is
    // checked only further down.
    media::ReadCloserWithSizePtr reader =
        BX_TRY(media_provider_->GetOriginalReader(local_reference));
    // A call that succeeds can still carry a null pointer, which is turned into an error here.
    if (!reader) {
      return base::Errorf("failed to get original reader for %s: nil reader returned",
                          local_reference);
    }
    if (!opened) return opened.error();
    return UploadSource(std::move(reader), local_reference, "", *opened);
  }
  const std::string cache_directory = BX_TRY(platform_->CacheDirectory());
  // A zip member is copied out first, and the source then goes by the copy's path and carries its
  // staging directory.
  const StagedMember staged = BX_TRY(StageZipMember(cache_directory, media_id, local_reference));
  auto reader = platform::NewPathReadCloserSizer(staged.path);
  if (!reader) {
    // No UploadSource exists yet to carry the directory, so it is removed here; should that fail
    // too, both errors are returned as one.
    return base::JoinErrors(reader.error(), RemoveStagingDirectory(staged.directory)).error();
  }
  return UploadSource(*std::move(reader), staged.path, staged.directory);
}

}  // namespace brendolax::upload
