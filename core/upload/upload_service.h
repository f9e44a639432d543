// The upload service: the one object through which the core queues local media for
// upload, files device media into their folders' albums, opens a medium's file for its
// import and upload, and sends the sealed files of a medium. Its operations run on the
// callers' threads (several upload workers at once) and rely on the repository's own
// locking; only the temporary concurrency override has a lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "core/api/api_client.h"
#include "core/api/id.h"
#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"
#include "core/platform/records.h"
#include "core/search/face/media_observer.h"
#include "core/upload/file_transfer.h"
#include "core/upload/metadata_sidecar.h"
#include "core/upload/upload_client.h"
#include "core/upload/upload_observer.h"
#include "core/upload/upload_source.h"

namespace brendolax::upload {

// Folder names that say nothing of what a medium shows, compared lower-cased: their media
// are filed into no album.
inline constexpr std::string_view kExcludedAlbumNames[] = {
    "camera", "photos", "movies", "pictures", "videos", "downloads", "dcim"};

// The work directory of a video's upload attempt: "<data>/uploads/%06d".
std::string VideoWorkDirectory(const std::string& data_directory, int64_t media_id);

class UploadService {
 public:
  // `upload_concurrency` is the number of files sent in parallel per medium; the
  // container passes the platform's worker count (at least 2) or 5. `sidecars` may be
  // null (no sidecar is read).
  UploadService(std::shared_ptr<db::Repo> repo, base::Logger logger,
                std::shared_ptr<const UploadClient> upload_client,
                std::shared_ptr<platform::Provider> media_provider,
                std::shared_ptr<const api::ApiClient> client,
                std::shared_ptr<platform::Platform> platform,
                std::shared_ptr<MetadataSidecar> sidecars, int upload_concurrency,
                base::Clock& clock = base::SystemClock());

  // A replacement for the concurrency for the length of one upload run; 0 or less means
  // none.
  void SetUploadConcurrencyOverride(int concurrency);
  void ClearUploadConcurrencyOverride();
  // Read once per medium, just before its files are sent.
  int CurrentUploadConcurrency() const;

  // Queues an ignored medium (its error count reset) and tells the observer the state
  // -5, also for a medium already queued; uploaded, trashed and deleted media and those
  // in state -7 are left alone and nothing is told. "could not find media with id: %d"
  // for an id without a row.
  base::Result<> AddUpload(const base::Context& ctx, int64_t media_id,
                           face::MediaObserver& observer) const;

  // Files a device medium into the local album named by its folder (found without regard
  // to case, else created with a fresh key) and makes it the album's cover when it has
  // none. Media of no folder, of the excluded folders and bursts are left out; a medium
  // already in the album is no failure.
  base::Result<> CreateCollectionForMedia(const base::Context& ctx,
                                          const platform::LocalMediaItem& item,
                                          int64_t media_id) const;

  // Opens the file behind a medium's reference; a member of a zip archive is first
  // extracted into the cache folder's "takeout/upload_%06d". A failure leaves nothing
  // open and nothing extracted.
  base::Result<UploadSource> PrepareUploadSource(int64_t media_id,
                                                 const std::string& local_reference) const;

  // Hashes a waiting medium's file, detects duplicates, files it into its folder's album,
  // reads its dimensions and capture metadata (keeping what the row knew, then the
  // sidecar's and the file name's), stores them and queues the medium ("all") or
  // ignores it (any other mode). The result is the row to carry on with: the same one
  // (with the state it had before), an older row that the file duplicates (the given
  // one is deleted), or none when the file is gone (the row is deleted). The source's
  // reader must be at its start. A file changed less than kFileSettleTime ago is read once
  // that much time has passed since; one that changes meanwhile, or while it is read,
  // fails with ErrFileChanged, the medium left queued. The file's modification time is
  // recorded with the rest.
  base::Result<std::optional<db::Medium>> ImportNotImportedMediaItem(const base::Context& ctx,
                                                                     const db::Medium& medium,
                                                                     std::string_view backup_mode,
                                                                     UploadSource& source) const;
  // Keeps `kept` and removes `duplicate`, whose albums, reference and bucket `kept` takes.
  base::Result<db::Medium> HandleDuplicate(const base::Context& ctx, db::Medium kept,
                                           const db::Medium& duplicate) const;

  // Uploads one imported photo, live or motion photo (the metadata record and every
  // representation sealed with a fresh key) and records the service's answer in its row:
  // the service's id. A service that answers it holds the medium already fails with
  // ErrAlreadyOnService, the row untouched. `observer` may be null; `original` is the
  // imported file, at its start.
  base::Result<api::ID> UploadPhoto(const base::Context& ctx, db::Medium& medium,
                                    UploadObserver* observer,
                                    media::ReadCloserWithSize& original) const;
  // The same for a video, prepared inside `work_directory` (which the caller removes).
  base::Result<api::ID> UploadVideo(const base::Context& ctx, db::Medium& medium,
                                    const std::string& work_directory, UploadObserver* observer,
                                    media::ReadCloserWithSize& original) const;
  // Uploads one imported, queued medium by its type, tells the observer how it ended and
  // removes what the attempt left in the cache and on disk. On success `medium` carries its
  // remote id; its reference is the one it had before, whatever the call did meanwhile.
  base::Result<> UploadMediaItem(const base::Context& ctx, db::Medium& medium,
                                 UploadObserver& observer, UploadSource& source) const;

  // The transfer of a medium's sealed files, over the upload client.
  const FileTransfer& Transfer() const { return transfer_; }

 private:
  // Confirms the sent files (three tries) and records the service's own values of the
  // confirmed medium, and the name of `record` as sent, in the row. A 409 says that the
  // service holds the content, not which of its media that is, and an answer without a
  // medium names none: both fail and leave the row queued, until a pull brings the
  // service's medium, which then takes the row by its hashes. A medium whose file no
  // longer has the size and modification time its import recorded is not confirmed:
  // ErrFileChanged.
  base::Result<api::ID> ConfirmAndRecord(const base::Context& ctx, db::Medium& medium,
                                         api::ID remote_id,
                                         std::map<std::string, uint64_t> checksums,
                                         const api::MediaMetaData& record,
                                         crypto::ByteView medium_key) const;
  // The default collection and its key, and a fresh medium key; `missing` when the
  // account has no default collection or key.
  struct UploadKeys {
    api::ID collection_id;
    crypto::Bytes collection_key;
    crypto::Bytes medium_key;
  };
  base::Result<UploadKeys> ReadUploadKeys(const base::Context& ctx, std::string_view missing) const;
  // A capture time from the file name (in UTC), else the date added, else now.
  base::Time FallbackTime(std::string_view name, std::string_view date_added) const;
  // The video branch of UploadMediaItem.
  base::Result<> UploadVideoItem(const base::Context& ctx, db::Medium& medium,
                                 UploadObserver& observer, media::ReadCloserWithSize& reader) const;

  std::shared_ptr<db::Repo> repo_;
  base::Logger logger_;
  std::shared_ptr<const UploadClient> upload_client_;
  std::shared_ptr<platform::Provider> media_provider_;
  std::shared_ptr<const api::ApiClient> client_;
  std::shared_ptr<platform::Platform> platform_;
  std::shared_ptr<MetadataSidecar> sidecars_;
  base::Clock& clock_;
  const int upload_concurrency_;
  mutable std::shared_mutex override_mu_;
  int override_concurrency_ = 0;
  FileTransfer transfer_;
};

}  // namespace brendolax::upload
