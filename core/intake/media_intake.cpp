#include "core/intake/media_intake.h"

#include "bridge.pb.h"
#include "core/base/format.h"
#include "core/db/sql/sql_error.h"
#include "core/intake/collection_links.h"
#include "core/utils/id_list.h"
#include "platform.pb.h"

namespace brendolax::intake {

// What the rule has decided about an item so far.
struct MediaIntake::Item {
  const IntakeRequest& request;
  base::Time ts;                         // the zero time when there is none
  std::vector<std::string> collections;  // filtered unless imported
  std::string bucket;
  db::UploadState state = db::kUploadStatePending;
  db::Bytes meta_data;

  // The name that filing into albums looks at.
  const std::string& LinkName() const {
    return request.file_name.empty() ? request.local_reference : request.file_name;
  }
};

base::Result<> MediaIntake::AddLocalMediaItem(const base::Context& ctx,
                                              const std::string& local_reference,
                                              const std::string& date_time, int64_t media_type,
                                              const std::string& collection) {
  return Add(ctx, IntakeRequest{.local_reference = local_reference,
                                .date_time = date_time,
                                .media_type = media_type,
                                .collections = {collection}});
}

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

base::Result<> MediaIntake::AddPlatformLocalMediaItem(const base::Context& ctx,
                                                      const ::platform::LocalMediaItemData* item) {
  return Add(ctx, BX_TRY(RequestOf(item)));
}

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
  logger_.Debug("called AddLocalMediaItem", "localReference", request.local_reference, "dateTime",
                request.date_time, "mediaType", request.media_type);
  Item item{.request = request,
            .ts = base::Time::ParseRFC3339(request.date_time).value_or(base::Time())};
  if (SkippedBySwitch(request)) return base::Ok();

  item.collections = request.collections;
  if (!request.imported) {
    FilteredCollections filtered =
        BX_TRY(filter_.EnabledLocalCollections(ctx, request.collections));
    if (!filtered.allowed) {
      logger_.Debug("skipping because all collections are disabled", "collections",
                    utils::Join(request.collections, ","), "localReference",
                    request.local_reference);
      return base::Ok();
    }
    item.collections = std::move(filtered.names);
    if (!item.collections.empty()) item.bucket = item.collections.front();
  }
  item.state = switches_.GetBackupMode() == db::kBackupModeManual ? db::kUploadStateIgnored
                                                                  : db::kUploadStatePending;
  if (request.metadata) {
    auto encoded = codec_.Encode(*request.metadata);
    if (!encoded) return base::Errorf("failed to encode metadata: %w", encoded.error());
    item.meta_data = *std::move(encoded);
    const base::Time& taken = request.metadata->timestamp;
    if (!taken.IsZero() && taken.Civil().year >= 1900) item.ts = taken;
  }
  if (!request.imported && BX_TRY(UpdateLocalMediaLocation(ctx, item))) return base::Ok();
  return Insert(ctx, item);
}

base::Result<bool> MediaIntake::UpdateLocalMediaLocation(const base::Context& ctx,
                                                         const Item& item) {
  const IntakeRequest& r = item.request;
  if (!r.local_reference.empty()) {
    if (auto row = repo_->FindMediaByLocalReference(ctx, r.local_reference)) {
      BX_TRY(Reconcile(ctx, row->id, item));
      return true;
    }
  }
  if (r.file_name.empty() || item.ts.IsZero()) return false;
  for (const db::Medium& row : repo_->FindRemoteOnlyByFileName(ctx, r.file_name)) {
    // Whole seconds as instants: the fractions and the zones of both times play
    // no part.
    if (row.type != r.media_type || !row.ts || row.ts->Unix() != item.ts.Unix()) continue;
    logger_.Info(
        "local media filename/timestamp match: updating reference and "
        "collection",
        "localReference", r.local_reference, "fileName", r.file_name, "existingId", row.id,
        "collection", item.bucket);
    BX_TRY(Reconcile(ctx, row.id, item));
    return true;
  }
  return false;
}

base::Result<> MediaIntake::Reconcile(const base::Context& ctx, int64_t id, const Item& item) {
  const std::optional<db::Medium> row = repo_->FindMediaById(ctx, id);
  if (!row) return base::Errorf("media not found: %d", id);
  const std::string& reference = item.request.local_reference;
  if (row->local_reference != reference) {
    if (auto set = repo_->SetMediaLocalReferenceById(ctx, id, reference); !set) {
      return base::Errorf("failed to update local reference: %w", set.error());
    }
  }
  if (!item.bucket.empty() && item.bucket != row->local_bucket) {
    if (auto set = repo_->SetMediaLocalBucketById(ctx, id, item.bucket); !set) {
      return base::Errorf("failed to update local bucket: %w", set.error());
    }
  }
  const bool file_into_bucket = !item.bucket.empty() && row->state != db::kUploadStateIgnored;
  if (!file_into_bucket && item.collections.empty()) return base::Ok();
  // The bucket's album and the item's collections in one transaction: all or
  // none.
  return repo_->LinkMedium(
      ctx, id, [&](const db::IntakeLinks& links, int64_t media_id) -> base::Result<> {
        if (file_into_bucket) {
          BX_TRY(LinkLocalCollections(links, media_id, item.request.file_name, {item.bucket}));
        }
        if (auto linked = LinkLocalCollections(links, media_id, item.LinkName(), item.collections);
            !linked) {
          return base::Errorf("associate reconciled local media with collections: %w",
                              linked.error());
        }
        return base::Ok();
      });
}

db::LinkSteps MediaIntake::LinksOf(const Item& item, bool* failed) const {
  if (item.request.imported) {
    return [&item, failed](const db::IntakeLinks& links, int64_t id) -> base::Result<> {
      auto linked = LinkImportedCollections(links, id, item.request.collections);
      *failed = !linked;
      return linked;
    };
  }
  if (item.collections.empty() || item.state == db::kUploadStateIgnored) return nullptr;
  return [&item, failed](const db::IntakeLinks& links, int64_t id) -> base::Result<> {
    auto linked = LinkLocalCollections(links, id, item.LinkName(), item.collections);
    *failed = !linked;
    if (!linked) return base::Errorf("associate local media with collections: %w", linked.error());
    return base::Ok();
  };
}

base::Result<> MediaIntake::Insert(const base::Context& ctx, const Item& item) {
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
  bool link_failed = false;
  const db::LinkSteps links = LinksOf(item, &link_failed);
  auto inserted = repo_->InsertNotImportedLinked(ctx, medium, links);
  const auto described = [&](std::string_view message) {
    logger_.Info(message, "localReference", r.local_reference, "type", r.media_type, "collection",
                 item.bucket, "ts", r.date_time, "state", item.state);
  };
  if (inserted) {
    described("added local item to DB");
    hub_.MediaAdded(*inserted);
    return base::Ok();
  }
  // The row went with its links: nothing of the item stays.
  if (link_failed) return std::move(inserted).error();
  if (!db::IsConstraintError(inserted.error())) {
    logger_.Error("failed to insert local item in our DB", "localReference", r.local_reference,
                  "err", inserted.error());
    return std::move(inserted).error();
  }
  logger_.Debug("local item already exists in our DB", "localReference", r.local_reference, "err",
                inserted.error());
  const std::optional<db::Medium> existing =
      repo_->FindMediaByLocalReference(ctx, r.local_reference);
  if (!existing) {
    return base::Errorf(
        "local item already exists in our DB, but cannot find "
        "by local reference %s",
        r.local_reference);
  }
  described("found local item in our DB");
  if (!links) return base::Ok();
  return repo_->LinkMedium(ctx, existing->id, links);
}

}  // namespace brendolax::intake
