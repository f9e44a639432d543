// Media intake: every medium the host offers enters the library here. An item
// may be skipped (its type's switch off, all its collections disabled),
// recognised as a medium the library holds (by its local reference, or by file
// name, type and whole second among media only on the service), or inserted as
// a new medium that waits for upload or for the user. It is then filed into the
// local collections of its groups, and the observer hub hears of a new medium. An
// uploaded medium whose file has changed since its import (another size or
// modification time) gives its reference up to a new medium, so that the new
// content is read and backed up too.
//
// An item's writes (the move of a known medium or the new row, and the
// collection memberships) are one savepoint of a transaction, so a failure at
// any point leaves neither a medium without its memberships nor the reverse.
// The items of a page share their transactions, a few hundred items to each,
// instead of paying a commit each. Intakes run on their callers' threads; two
// of the same reference at once are settled by the reference's uniqueness.
#pragma once

#include <memory>
#include <optional>
#include <span>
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

  // How far the intake of a page got.
  struct PageResult {
    size_t taken = 0;  // the items before this index are in the library
    // The failure of the item at `taken`, or the context's error.
    base::Result<> result;
    bool ended = false;  // the context ended before the item at `taken`
  };
  // The rule for each item in order, stopping at the first that fails (its
  // writes undone, the items before it kept) or once `ctx` has ended. New media
  // are announced to the hub once their transaction has committed.
  PageResult AddAll(const base::Context& ctx, std::span<const IntakeRequest> requests);

 private:
  struct Item;
  // Steps of the rule before the library is written; nothing for a skipped item.
  base::Result<std::optional<Item>> Prepare(const base::Context& ctx, const IntakeRequest& request);
  bool SkippedBySwitch(const IntakeRequest& request);
  // The library's part of the rule, on the batch's transaction; `added` gets a
  // new row.
  base::Result<> Write(const db::IntakeTx& tx, const Item& item, std::optional<db::Medium>& added);
  // True when a stored medium was moved onto the item (and filed).
  base::Result<bool> UpdateLocalMediaLocation(const db::IntakeTx& tx, const Item& item);
  // Whether an uploaded medium's file no longer is what its import read.
  bool FileChangedSinceUpload(const db::Medium& row) const;
  base::Result<> Reconcile(const db::IntakeTx& tx, const db::Medium& row, const Item& item);
  base::Result<> Insert(const db::IntakeTx& tx, const Item& item, std::optional<db::Medium>& added);
  base::Result<> LinkNew(const db::IntakeTx& tx, int64_t id, const Item& item);
  void Announce(const Item& item, const db::Medium& added);

  std::shared_ptr<db::Repo> repo_;
  upload::UploadService& uploads_;
  app::ObserverHub& hub_;
  BackupSwitches& switches_;
  CollectionFilter& filter_;
  base::Logger logger_;
  api::Codec codec_;
};

}  // namespace brendolax::intake
