/*
 * Runs offered items through two phases. Prepare applies the switches, the collection filter, the
 * backup mode and the metadata without a transaction; Write then moves a stored row onto the item
 * or inserts a new one and files it. The entry points differ in the IntakeRequest they build and
 * meet in Add, a page of one for AddAll. AddAll works in batches, keeps the prepared items, their
 * positions in the page and the newly inserted rows side by side, and calls the hub only after
 * RunIntakeBatch has returned.
 */
#include "core/intake/media_intake.h"

#include "bridge.pb.h"
#include "core/base/format.h"
#include "core/db/sql/sql_error.h"
#include "core/intake/collection_links.h"
#include "core/upload/file_state.h"
#include "core/utils/number/id_list.h"
#include "platform.pb.h"

namespace brendolax::intake {

namespace {

// Items written on one transaction: enough that a commit costs little per item,
// few enough that the repository's lock is never held for long.
constexpr size_t kItemsPerTransaction = 500;

}  // namespace

// What the rule has decided about an item so far.
struct MediaIntake::Item {
  // The request is referred to, not copied, so an Item is valid only while the requests handed to
  // AddAll are alive.
  const IntakeRequest& request;
  base::Time ts;                         // the zero time when there is none
  std::vector<std::string> collections;  // filtered unless imported
  // The first name the filter leaves; it stays empty for imported items, which Reconcile and
  // Insert rely on.
  std::string bucket;
  db::UploadState state = db::kUploadStatePending;
  db::Bytes meta_data;

  // The name that filing into albums looks at.
  const std::string& LinkName() const {
    // An item added without a file name, as by AddLocalMediaItem, is judged by its reference
    // instead, for example "/c.jpg".
    return request.file_name.empty() ? request.local_reference : request.file_name;
  }
};

// The request gets a list of exactly one name even when `collection` is empty, so the filter sees
// {""} rather than an empty list.
base::Result<> MediaIntake::AddLocalMediaItem(const base::Context& ctx,
                                              const std::string& local_reference,
                                              const std::string& date_time, int64_t media_type,
                                              const std::string& collection) {
  return Add(ctx, IntakeRequest{.local_reference = local_reference,
                                .date_time = date_time,
                                .media_type = media_type,
                                .collections = {collection}});
}

// The file name is more than a label: together with a readable date it lets
// UpdateLocalMediaLocation find a medium that is so far only on the service.
base::Result<> MediaIntake::AddLocalMediaItemWithFileName(
    const base::Context& ctx, const std::string& local_reference, const std::string& file_name,
    const std::string& date_time, int64_t media_type, const std::string& collection) {
  logger_.Info("local media item add requested with filename", "localReference", local_reference,
               "fileName", file_name, "dateTime", date_time, "mediaType", media_type, "collection",
               collection);
  return Add(ctx, IntakeRequest{.local_reference = local_reference,
                                .file_name = file_name,
                                .date_time = date_time,
                                .media_type = media_type,
                                .collections = {collection}});
}

// Setting `imported` changes three steps: Prepare does not filter the collections or choose a
// bucket, Write does not look for a stored row first, and LinkNew files through
// LinkImportedCollections, which fails on a collection that does not exist.
base::Result<> MediaIntake::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  return Add(ctx, IntakeRequest{.local_reference = local_reference,
                                .date_time = date_time,
                                .media_type = media_type,
                                .collections = collections,
                                .metadata = metadata,
                                .imported = true,
                                .liked = liked});
}

base::Result<> MediaIntake::AddLocalMediaItemFromBridge(const base::Context& ctx,
                                                        const std::string& bytes) {
  ::bridge::LocalMediaItem item;
  if (!item.ParseFromString(bytes)) {
    return base::Errorf("decode local media bridge item: %w",
                        base::Error("invalid LocalMediaItem message"));
  }
  return Add(ctx, BX_TRY(RequestOf(&item)));
}

// A null `item` ends as the error of RequestOf, and nothing reaches the library.
base::Result<> MediaIntake::AddPlatformLocalMediaItem(const base::Context& ctx,
                                                      const ::platform::LocalMediaItemData* item) {
  return Add(ctx, BX_TRY(RequestOf(item)));
}

// A skipped item is a success for AddLocalMediaItem, so only the lookup afterwards tells whether
// there is a row to queue. A row stored earlier under the same reference is found too, and is
// queued even if this call skipped the item. In manual mode the row is first stored as ignored and
// AddUpload then makes it wait for upload.
base::Result<> MediaIntake::AddLocalMediaItemToBackup(const base::Context& ctx,
                                                      const std::string& local_reference,
                                                      const std::string& date_time,
                                                      int64_t media_type,
                                                      const std::string& collection) {
  BX_TRY(AddLocalMediaItem(ctx, local_reference, date_time, media_type, collection));
  const std::optional<db::Medium> row = repo_->FindMediaByLocalReference(ctx, local_reference);
  if (!row) {
    logger_.Warn("local media item was not added; cannot add it to the upload queue",
                 "localReference", local_reference);
    return base::Ok();
  }
  return uploads_.AddUpload(ctx, row->id, hub_);
}

// Only types 0 and 1 have a switch. Any other value, such as 2 or -1, passes and is stored as
// given.
bool MediaIntake::SkippedBySwitch(const IntakeRequest& request) {
  if (request.media_type == 0 && !switches_.IsCameraEnabled()) {
    logger_.Debug("skipping photo because camera is disabled", "localReference",
                  request.local_reference);
    return true;
  }
  if (request.media_type == 1 && !switches_.IsVideoEnabled()) {
    logger_.Debug("skipping video because video is disabled", "localReference",
                  request.local_reference);
    return true;
  }
  return false;
}

base::Result<> MediaIntake::Add(const base::Context& ctx, const IntakeRequest& request) {
  return AddAll(ctx, std::span(&request, 1)).result;
}

// Each round prepares up to kItemsPerTransaction requests, writes those that were not skipped,
// announces the committed new rows and then decides whether to go on. When preparing stops early,
// the items prepared before that point are still written, so `taken` can promise that everything
// before it has been dealt with. An empty span returns at once with `taken` 0.
MediaIntake::PageResult MediaIntake::AddAll(const base::Context& ctx,
                                            std::span<const IntakeRequest> requests) {
  PageResult out;
  while (out.taken < requests.size()) {
    // Prepared outside the repository's lock: the switches and the collection
    // filter read the library (and the filter may write it) on their own.
    const size_t end = std::min(requests.size(), out.taken + kItemsPerTransaction);
    std::vector<Item> items;
    std::vector<size_t> indexes;
    base::Result<> stopped;
    size_t next = out.taken;
    for (; next < end; ++next) {
      // Checked before every item, so that an ended context stops a long page between two items
      // and not in the middle of one.
      if (std::optional<base::Error> ended = ctx.Err()) {
        stopped = *ended;
        out.ended = true;
        break;
      }
      base::Result<std::optional<Item>> item = Prepare(ctx, requests[next]);
      if (!item) {
        stopped = std::move(item).error();
        break;
      }
      if (*item) {
        items.push_back(std::move(**item));
        // Skipped items leave gaps between `items` and `requests`. If request 1 of four is
        // skipped, `indexes` is {0, 2, 3}, and a write that fails after one committed item is
        // reported as request 2.
        indexes.push_back(next);
      }
    }

    // Parallel to `items`. A slot stays empty when the item was matched to a stored row, and such
    // an item is not announced.
    std::vector<std::optional<db::Medium>> added(items.size());
    bool ended_in_write = false;
    const db::IntakeBatchResult written =
        items.empty()
            ? db::IntakeBatchResult{}
            : repo_->RunIntakeBatch(ctx, items.size(), [&](size_t i, const db::IntakeTx& tx) {
                // The context may end after the items were prepared. The flag tells this apart
                // from an item's own failure, since both leave the batch as an error.
                if (std::optional<base::Error> ended = ctx.Err()) {
                  ended_in_write = true;
                  return base::Result<>(*ended);
                }
                return Write(tx, items[i], added[i]);
              });
    // Observers read the library: they hear of new media once the lock is free
    // and the rows are committed.
    for (size_t i = 0; i < written.committed; ++i) {
      if (added[i]) Announce(items[i], *added[i]);
    }
    // A failed write comes before any `stopped` from preparing, because the written items lie
    // earlier in the page. `ended` is therefore set anew here, replacing what the loop above may
    // have stored.
    if (!written.result) {
      out.taken = indexes[written.committed < items.size() ? written.committed : 0];
      out.result = written.result;
      out.ended = ended_in_write;
      return out;
    }
    // The prepared items before `next` are committed by now, so the page stops exactly at the
    // request that could not be prepared.
    if (!stopped) {
      out.taken = next;
      out.result = std::move(stopped);
      return out;
    }
    // Skipped requests count as taken as well, so a caller that resumes at `taken` does not offer
    // them again.
    out.taken = end;
  }
  return out;
}

// Yields nothing for an item to skip and an error for one that fails; AddAll goes on after the
// first and stops at the second. The switches come before the filter because the filter may write
// to the library, which a switched-off item should not cause.
base::Result<std::optional<MediaIntake::Item>> MediaIntake::Prepare(const base::Context& ctx,
                                                                    const IntakeRequest& request) {
  logger_.Debug("called AddLocalMediaItem", "localReference", request.local_reference, "dateTime",
                request.date_time, "mediaType", request.media_type);
  // A missing or unreadable date is no error: the item goes on with the zero time, which also
  // rules out the match by name and second.
  Item item{.request = request,
            .ts = base::Time::ParseRFC3339(request.date_time).value_or(base::Time())};
  if (SkippedBySwitch(request)) return std::nullopt;

  item.collections = request.collections;
  if (!request.imported) {
    FilteredCollections filtered =
        BX_TRY(filter_.EnabledLocalCollections(ctx, request.collections));
    if (!filtered.allowed) {
      logger_.Debug("skipping because all collections are disabled", "collections",
                    utils::Join(request.collections, ","), "localReference",
                    request.local_reference);
      return std::nullopt;
    }
    item.collections = std::move(filtered.names);
    if (!item.collections.empty()) item.bucket = item.collections.front();
  }
  // Only the manual mode makes a new medium ignored; under any other mode it waits for upload.
  item.state = switches_.GetBackupMode() == db::kBackupModeManual ? db::kUploadStateIgnored
                                                                  : db::kUploadStatePending;
  if (request.metadata) {
    auto encoded = codec_.Encode(*request.metadata);
    if (!encoded) return base::Errorf("failed to encode metadata: %w", encoded.error());
    item.meta_data = *std::move(encoded);
    const base::Time& taken = request.metadata->timestamp;
    // A capture time from 1900 on replaces the request's date. A record of 1899-12-31 leaves the
    // date as it was, while one of 2001-02-03 takes its place.
    if (!taken.IsZero() && taken.Civil().year >= 1900) item.ts = taken;
  }
  return item;
}

// Runs inside the item's savepoint. `added` is set only for a newly inserted row, which is how
// AddAll knows whom to announce.
base::Result<> MediaIntake::Write(const db::IntakeTx& tx, const Item& item,
                                  std::optional<db::Medium>& added) {
  if (!item.request.imported && BX_TRY(UpdateLocalMediaLocation(tx, item))) return base::Ok();
  return Insert(tx, item, added);
}

// Tries the reference first and the file name second. False means that Insert must add a row,
// either because nothing matched or because the matching row has just given up its reference.
base::Result<bool> MediaIntake::UpdateLocalMediaLocation(const db::IntakeTx& tx, const Item& item) {
  const IntakeRequest& r = item.request;
  if (!r.local_reference.empty()) {
    if (auto row = tx.FindMediaByLocalReference(r.local_reference)) {
      if (!FileChangedSinceUpload(*row)) {
        BX_TRY(Reconcile(tx, *row, item));
        return true;
      }
      // What went up is no longer what the file holds: the service keeps that version
      // under the old medium, and the file's new content becomes a medium of its own (or
      // goes back to the old one, should its import find the same bytes). The name
      // match below would only find the old medium again.
      logger_.Info("local file changed since its upload, reading it again", "localReference",
                   r.local_reference, "uploadedId", row->id);
      // The reference is unique among media, so the old row has to let go of it before Insert can
      // store it in the new one.
      if (auto cleared = tx.ClearMediaLocalReference(row->id); !cleared) {
        return base::Errorf("failed to detach changed local media: %w", cleared.error());
      }
      return false;
    }
  }
  // Without a name or a time there is nothing reliable to compare, so the item becomes a new
  // medium.
  if (r.file_name.empty() || item.ts.IsZero()) return false;
  for (const db::Medium& row : tx.FindRemoteOnlyByFileName(r.file_name)) {
    // Whole seconds as instants: the fractions and the zones of both times play
    // no part.
    if (row.type != r.media_type || !row.ts || row.ts->Unix() != item.ts.Unix()) continue;
    logger_.Info(
        "local media filename/timestamp match: updating reference and "
        "collection",
        "localReference", r.local_reference, "fileName", r.file_name, "existingId", row.id,
        "collection", item.bucket);
    BX_TRY(Reconcile(tx, row, item));
    return true;
  }
  return false;
}

bool MediaIntake::FileChangedSinceUpload(const db::Medium& row) const {
  if (!row.remote_id) return false;  // a medium still to upload is read whole by its import
  base::Result<bool> changed = upload::ChangedSinceImport(row);
  if (!changed) {
    logger_.Debug("could not compare local file with its upload", "id", row.id, "err",
                  changed.error());
  }
  // A comparison that fails counts as unchanged: an unreadable file keeps its stored medium and
  // does not create a second one.
  return changed.value_or(false);
}

// `row` was read on the same transaction: no other writer can have changed it.
base::Result<> MediaIntake::Reconcile(const db::IntakeTx& tx, const db::Medium& row,
                                      const Item& item) {
  // After a match by reference the two are equal and nothing is written; after a match by name
  // this gives the remote-only row its local file.
  const std::string& reference = item.request.local_reference;
  if (row.local_reference != reference) {
    if (auto set = tx.SetMediaLocalReference(row.id, reference); !set) {
      return base::Errorf("failed to update local reference: %w", set.error());
    }
  }
  // An item without a bucket leaves the stored one alone, so offering a medium again without a
  // collection does not erase where it was.
  if (!item.bucket.empty() && item.bucket != row.local_bucket) {
    if (auto set = tx.SetMediaLocalBucket(row.id, item.bucket); !set) {
      return base::Errorf("failed to update local bucket: %w", set.error());
    }
  }
  if (!item.bucket.empty() && row.state != db::kUploadStateIgnored) {
    BX_TRY(LinkLocalCollections(tx, row.id, item.request.file_name, {item.bucket}));
  }
  if (auto linked = LinkLocalCollections(tx, row.id, item.LinkName(), item.collections); !linked) {
    return base::Errorf("associate reconciled local media with collections: %w", linked.error());
  }
  return base::Ok();
}

// Serves both a row just inserted and an existing one that Insert ran into. The caller's savepoint
// undoes the earlier links if a later one fails.
base::Result<> MediaIntake::LinkNew(const db::IntakeTx& tx, int64_t id, const Item& item) {
  if (item.request.imported) return LinkImportedCollections(tx, id, item.request.collections);
  // An ignored item keeps its bucket in the row but gets no album, so manual mode creates no
  // collections for media nobody has queued.
  if (item.collections.empty() || item.state == db::kUploadStateIgnored) return base::Ok();
  if (auto linked = LinkLocalCollections(tx, id, item.LinkName(), item.collections); !linked) {
    return base::Errorf("associate local media with collections: %w", linked.error());
  }
  return base::Ok();
}

void MediaIntake::Announce(const Item& item, const db::Medium& added) {
  const IntakeRequest& r = item.request;
  logger_.Info("added local item to DB", "localReference", r.local_reference, "type", r.media_type,
               "collection", item.bucket, "ts", r.date_time, "state", item.state);
  hub_.MediaAdded(added);
}

base::Result<> MediaIntake::Insert(const db::IntakeTx& tx, const Item& item,
                                   std::optional<db::Medium>& added) {
  const IntakeRequest& r = item.request;
  const db::NotImportedMedium medium{.local_reference = r.local_reference,
                                     .file_name = r.file_name,
                                     .ts = item.ts,
                                     .type = r.media_type,
                                     .state = item.state,
                                     .bucket = item.bucket,
                                     .hidden = r.hidden,
                                     .liked = r.liked,
                                     .meta_data = item.meta_data};
  auto inserted = tx.InsertNotImported(medium);
  if (inserted) {
    // A failing link undoes the row with the item's savepoint: nothing of the
    // item stays.
    BX_TRY(LinkNew(tx, inserted->id, item));
    // Set after the filing has succeeded, so that an item whose links fail is never announced.
    added = *std::move(inserted);
    return base::Ok();
  }
  // Only a broken constraint can mean that the item is already stored; other errors fail the item
  // as they are.
  if (!db::IsConstraintError(inserted.error())) {
    logger_.Error("failed to insert local item in our DB", "localReference", r.local_reference,
                  "err", inserted.error());
    return std::move(inserted).error();
  }
  logger_.Debug("local item already exists in our DB", "localReference", r.local_reference, "err",
                inserted.error());
  // Imported items come here when their reference is known, since Write does not look it up for
  // them. If no row has the reference, another constraint was broken and the item fails.
  const std::optional<db::Medium> existing = tx.FindMediaByLocalReference(r.local_reference);
  if (!existing) {
    return base::Errorf(
        "local item already exists in our DB, but cannot find "
        "by local reference %s",
        r.local_reference);
  }
  logger_.Info("found local item in our DB", "localReference", r.local_reference, "type",
               r.media_type, "collection", item.bucket, "ts", r.date_time, "state", item.state);
  // Offering a stored item again adds its memberships and leaves the rest of the row as it is.
  // `added` stays empty, so the hub hears nothing.
  return LinkNew(tx, existing->id, item);
}

}  // namespace brendolax::intake
