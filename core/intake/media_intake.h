// Media intake: every medium the host offers enters the library here. An item
// may be skipped (its type's switch off, all its collections disabled),
// recognised as a medium the library holds (by its local reference, or by file
// name, type and whole second among media only on the service), or inserted as
// a new medium that waits for upload or for the user. It is then filed into the
// local collections of its groups, and the observer hub hears of a new medium.
//
// A new medium and its collection memberships are written in one transaction,
// so a failure at any point leaves neither a medium without its memberships nor
// the reverse. Intakes run on their callers' threads; two of the same reference
// at once are settled by the reference's uniqueness.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/metadata_codec.h"
#include "core/app/observer_hub.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/backup_switches.h"
#include "core/intake/collection_filter.h"
#include "core/intake/intake_request.h"
#include "core/takeout/intake.h"
#include "core/upload/upload_service.h"

namespace brendolax::intake {

class MediaIntake final : public takeout::TakeoutMediaIntake {
 public:
  // Every argument must outlive the intake.
  MediaIntake(std::shared_ptr<db::Repo> repo, upload::UploadService& uploads, app::ObserverHub& hub,
              BackupSwitches& switches, CollectionFilter& filter, base::Logger logger)
      : repo_(std::move(repo)),
        uploads_(uploads),
        hub_(hub),
        switches_(switches),
        filter_(filter),
        logger_(std::move(logger)) {}

  // One item of one collection, without file name, metadata or flags.
  base::Result<> AddLocalMediaItem(const base::Context& ctx, const std::string& local_reference,
                                   const std::string& date_time, int64_t media_type,
                                   const std::string& collection);
  base::Result<> AddLocalMediaItemWithFileName(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& file_name,
                                               const std::string& date_time, int64_t media_type,
                                               const std::string& collection);
  // A Takeout entry: its collections unfiltered and never a bucket.
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked) override;
  // A shell's encoded bridge record.
  base::Result<> AddLocalMediaItemFromBridge(const base::Context& ctx, const std::string& bytes);
  // An item of a host's scan page.
  base::Result<> AddPlatformLocalMediaItem(const base::Context& ctx,
                                           const ::platform::LocalMediaItemData* item);
  // AddLocalMediaItem, then the medium queued for upload (the hub hears of -5).
  // An item that was skipped is no failure.
  base::Result<> AddLocalMediaItemToBackup(const base::Context& ctx,
                                           const std::string& local_reference,
                                           const std::string& date_time, int64_t media_type,
                                           const std::string& collection);

  // The intake rule for one item.
  base::Result<> Add(const base::Context& ctx, const IntakeRequest& request);

 private:
  struct Item;
  bool SkippedBySwitch(const IntakeRequest& request);
  // True when a stored medium was moved onto the item (and filed).
  base::Result<bool> UpdateLocalMediaLocation(const base::Context& ctx, const Item& item);
  base::Result<> Reconcile(const base::Context& ctx, int64_t id, const Item& item);
  base::Result<> Insert(const base::Context& ctx, const Item& item);
  db::LinkSteps LinksOf(const Item& item, bool* failed) const;

  std::shared_ptr<db::Repo> repo_;
  upload::UploadService& uploads_;
  app::ObserverHub& hub_;
  BackupSwitches& switches_;
  CollectionFilter& filter_;
  base::Logger logger_;
  api::Codec codec_;
};

}  // namespace brendolax::intake
