// The upload of one queued medium: the bucket rule, the import, the upload and
// the indexing, with the states -4, -3, -2 and 1 reported to the upload queue
// and the hub on the way.
//
// What follows the confirmed upload (the indexing, the end state and the release
// of the renditions it reads) may be handed to a queue of the caller's, so that
// the medium's upload slot serves the next medium meanwhile: text recognition
// costs about as much as the rendering, and would otherwise hold the slot.
//
// Each state reaches the hub once: processing, then uploading and confirming from
// the upload service, then, once indexed, uploaded. A medium whose file has gone, or
// whose bucket is no longer allowed, leaves the library here (reported as removed);
// one that duplicates another is merged by the import. Neither is a failure. Any other
// failure, the host's included, is returned untold, so that the run reports and counts
// it once; outside a run, ProcessUploadItem reports it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/upload_screens.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"
#include "core/upload/upload_service.h"
#include "core/worker/task_queue.h"

namespace brendolax::intake {

// Takes the work that follows an upload and runs it, on whatever thread, with a
// context of its own; it must run even once the run has been stopped, since it
// releases what the upload made. Empty: the work runs in place.
using FollowUp = std::function<void(worker::Task)>;

// What an upload run hands each medium to; the run's tests replace it.
class MediumUploader {
 public:
  virtual ~MediumUploader() = default;
  // No error: uploaded, or ended without an upload (removed, merged, no longer
  // queued). The indexing of an uploaded medium goes to `follow_up`, and has not
  // necessarily run when this returns.
  virtual base::Result<> Upload(const base::Context& ctx, const db::Medium& medium,
                                const std::vector<std::string>& allowed_buckets,
                                std::string_view backup_mode, const FollowUp& follow_up) = 0;
};

// What the upload of one medium works with.
struct MediumUploadServices {
  std::shared_ptr<db::Repo> repo;
  platform::Platform& host;
  // "iOS" keeps every album's media: its albums are not where media live.
  std::string platform_name;
  upload::UploadService& uploads;
  app::ObserverHub& hub;
  const UploadScreens& screens;
  // Releases the representations made for an upload; may be null.
  std::shared_ptr<platform::Provider> provider;
  // Indexes an uploaded medium at once; may be empty.
  std::function<base::Result<>(const base::Context&, const db::Medium&)> index;
  base::Logger logger;
};

class MediumUpload final : public MediumUploader {
 public:
  // Every reference must outlive the upload.
  explicit MediumUpload(MediumUploadServices services) : p_(std::move(services)) {}

  base::Result<> Upload(const base::Context& ctx, const db::Medium& medium,
                        const std::vector<std::string>& allowed_buckets,
                        std::string_view backup_mode, const FollowUp& follow_up) override;

  // One medium by id, outside any run: neither listed in the upload queue nor
  // counted against when it fails. "media not found: %d" without a row.
  base::Result<> ProcessUploadItem(const base::Context& ctx, int64_t id, AllowedBuckets& buckets);

 private:
  // The host's item for the reference; nothing (and the row removed) when the
  // file has gone.
  base::Result<std::optional<platform::LocalMediaItem>> LookUp(const base::Context& ctx,
                                                               const db::Medium& medium,
                                                               std::string_view when);
  bool BucketAllowed(const platform::LocalMediaItem& item,
                     const std::vector<std::string>& allowed) const;
  base::Result<> RemoveForBucket(const base::Context& ctx, const db::Medium& medium,
                                 const platform::LocalMediaItem& item);
  base::Result<> Remove(const base::Context& ctx, const db::Medium& medium);
  // From the import on, with the source open.
  base::Result<> ImportAndSend(const base::Context& ctx, const db::Medium& medium,
                               const std::vector<std::string>& allowed,
                               std::string_view backup_mode, upload::UploadSource& source,
                               const FollowUp& follow_up);
  base::Result<> Send(const base::Context& ctx, db::Medium& medium, upload::UploadSource& source);
  // The indexing of an uploaded medium, its end state and the release of its renditions.
  void Finish(const base::Context& ctx, const db::Medium& medium);
  void CleanupUploadRepresentations(const db::Medium& medium);
  void SetItemState(int64_t id, int64_t state);

  MediumUploadServices p_;
};

}  // namespace brendolax::intake
