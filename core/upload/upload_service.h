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
#include "core/upload/upload_client.h"
#include "core/upload/upload_source.h"

namespace brendolax::upload {

// Folder names that say nothing of what a medium shows, compared lower-cased: their media
// are filed into no album.
inline constexpr std::string_view kExcludedAlbumNames[] = {
    "camera", "photos", "movies", "pictures", "videos", "downloads", "dcim"};

class UploadService {
 public:
  // `upload_concurrency` is the number of files sent in parallel per medium; the
  // container passes the platform's worker count (at least 2) or 5.
  UploadService(std::shared_ptr<db::Repo> repo, base::Logger logger,
                std::shared_ptr<const UploadClient> upload_client,
                std::shared_ptr<platform::Provider> media_provider,
                std::shared_ptr<platform::Platform> platform, int upload_concurrency,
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

  // The transfer of a medium's sealed files, over the upload client.
  const FileTransfer& Transfer() const { return transfer_; }

 private:
  std::shared_ptr<db::Repo> repo_;
  base::Logger logger_;
  std::shared_ptr<const UploadClient> upload_client_;
  std::shared_ptr<platform::Provider> media_provider_;
  std::shared_ptr<platform::Platform> platform_;
  const int upload_concurrency_;
  mutable std::shared_mutex override_mu_;
  int override_concurrency_ = 0;
  FileTransfer transfer_;
};

}  // namespace brendolax::upload
