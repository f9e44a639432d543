/*
 * Answers the grid's and the viewer's questions by combining several core calls: stored rows, the
 * facade's items, the picture cache and the backup queue. For a viewer page it tries the host's
 * local file first, then a cached picture or the video's URL, and reports the page as loading if
 * neither exists. The prefetch prepares that path by dropping stale local references and
 * requesting the picture. Lookups that find nothing give empty or default values instead of
 * errors.
 */
#include "core/host/grid_delegate.h"

#include "core/cache/key.h"
#include "core/utils/number/coordinates.h"

namespace brendolax::host {
namespace {

// Compared with the type stored in the medium's row. A row of another type gets a page with an
// empty locator that is not marked as loading.
constexpr int64_t kViewerPhoto = 0;
constexpr int64_t kViewerVideo = 1;
constexpr int64_t kViewerLivePhoto = 2;

bool IsViewerPicture(int64_t type) { return type == kViewerPhoto || type == kViewerLivePhoto; }

// First and last name joined by one blank, without white space around.
std::string FullUserName(const db::User &user) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::string joined = user.first_name + " " + user.last_name;
  const size_t first = joined.find_first_not_of(kSpace);
  // Two empty names join to a single blank, which ends here. With the first name "Ann" and no last
  // name the join is "Ann ", the last kept index is 2 and the length 2 - 0 + 1 = 3.
  if (first == std::string::npos) return "";
  return joined.substr(first, joined.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

base::Result<> GridDelegate::AddToBackup(const viewmodels::MediaIds &ids) {
  // In that mode every medium is queued already.
  if (core_->GetBackupMode() == db::kBackupModeAll) return base::Ok();
  // An error returns here, so uploads start only after the ids were queued.
  BX_TRY(core_->AddToBackupBulk(ids));
  core_->StartUploads();
  return base::Ok();
}

bool GridDelegate::AutomaticBackup() { return core_->GetBackupMode() == db::kBackupModeAll; }

void GridDelegate::BackupItem(int64_t id) {
  // The caller gets no result, so a failure is logged and the sync is not started.
  if (base::Result<> added = core_->AddToBackup(id); !added) {
    core_->logger().Error("failed to add item to backup", "error", added.error());
    return;
  }
  core_->StartGridRemoteSync();
}

viewmodels::CollectionPermissions GridDelegate::GetCollectionPermissions(int64_t collection_id) {
  const auto row = core_->repo().GetCollectionById(base::Context::Background(), collection_id);
  if (!row) return {};
  // Both conditions count: a received share with permission 0 is read-only, while an own
  // collection with permission 0 can still be modified.
  const bool read_only = row->collection.received_share && row->collection.permission == 0;
  return {.can_modify = !read_only, .is_received_share = row->collection.received_share};
}

std::string GridDelegate::OwnerName(int64_t id) {
  const base::Context &ctx = base::Context::Background();
  const std::optional<db::Medium> row = core_->repo().FindMediaById(ctx, id);
  // A missing medium, a medium without owner and an unknown user all give an empty name.
  if (!row || !row->owner_id) return "";
  const base::Result<db::User> user = core_->repo().FindUser(ctx, *row->owner_id);
  if (!user) return "";
  return FullUserName(*user);
}

viewmodels::ViewerItemInfo GridDelegate::GetItem(int64_t id) {
  const std::optional<app::MediaItem> item = core_->GetItem(id);
  if (!item) return {};
  // The owner is looked up just for other people's items, which spares two store reads for one's
  // own.
  return {.liked = item->liked,
          .hidden = item->hidden,
          .state = item->state,
          .owned_by_me = item->owned_by_me,
          .uploaded_by_name = item->owned_by_me ? "" : OwnerName(id)};
}

std::string GridDelegate::CachedRepresentation(std::string_view rep, int64_t id) {
  const cache::Key key = cache::NewPhotoRepKey(rep, id);
  // An empty result means not cached; GetViewerPageSource turns that into the loading state.
  return core_->cache().Has(key) ? core_->cache().Reference(key) : "";
}

std::string GridDelegate::GetMediaUrl(int64_t id) { return CachedRepresentation("150sq", id); }

std::optional<ViewerMetaData> GridDelegate::GetMetaData(int64_t id) {
  ViewerMetaData out;
  const std::optional<MediumDetails> details = core_->GetMetaData(id);
  // The optional returned always holds a message: an unknown medium yields an empty one, not
  // nullopt.
  if (!details) return out;
  // The details carry date and time as separate display fields, so the timestamp is taken from the
  // item.
  if (const std::optional<app::MediaItem> item = core_->GetItem(id)) {
    out.set_timestamp(item->timestamp);
  }
  out.set_sizehuman(details->size_human);
  out.set_name(details->name);
  out.set_dimensions(details->dimensions);
  out.set_date(details->date);
  out.set_weekday(details->week_day);
  out.set_time(details->time);
  out.set_timezone(details->time_zone);
  out.set_camera(details->camera);
  out.set_capturedetails(details->capture_details);
  out.set_description(details->description);
  if (details->gps) {
    const auto [latitude, longitude] = *details->gps;
    out.set_hasgps(true);
    out.set_gpslatitude(latitude);
    out.set_gpslongitude(longitude);
    out.set_gpscoordinates(utils::FormatLatLong(latitude, longitude));
  }
  return out;
}

std::vector<viewmodels::ViewerLabelData> GridDelegate::GetViewerLabels(int64_t id) {
  const base::Result<std::vector<library::SearchLabel>> labels = core_->GetSearchLabels(id);
  std::vector<viewmodels::ViewerLabelData> out;
  // A failed lookup looks the same to the viewer as a medium without labels.
  if (!labels) return out;
  out.reserve(labels->size());
  for (const library::SearchLabel &label : *labels) {
    out.push_back({.id = label.id, .type = label.type, .value = label.value});
  }
  return out;
}

viewmodels::ViewerPageSource GridDelegate::GetViewerPageSource(int64_t id) {
  const std::optional<db::Medium> row =
      core_->repo().FindMediaById(base::Context::Background(), id);
  if (!row) return {.media_type = kViewerPhoto, .loading = true};
  viewmodels::ViewerPageSource page{.media_type = row->type};
  if (const std::optional<app::MediaItem> item = core_->GetItem(id)) page.duration = item->duration;
  // Asked for every type, before the type is looked at.
  const std::string local = core_->ReceiveLocalUrl(*row);
  if (IsViewerPicture(row->type)) {
    // Looks up the same "1920le" key that PrefetchViewerMedia checks, so a picture cached under it
    // is found here.
    page.media_locator = local.empty() ? CachedRepresentation("1920le", id) : local;
    page.loading = page.media_locator.empty();
  } else if (row->type == kViewerVideo) {
    page.media_locator = local.empty() ? core_->GetVideoUrl(id) : local;
    page.loading = page.media_locator.empty();
  }
  return page;
}

void GridDelegate::OpenItem(int64_t id) { core_->logger().Debug("OpenItem", "id", id); }

void GridDelegate::PrefetchViewerMedia(int64_t id) {
  const base::Context &ctx = base::Context::Background();
  const std::optional<db::Medium> row = core_->repo().FindMediaById(ctx, id);
  // Videos stream; only pictures are prefetched.
  if (!row || !IsViewerPicture(row->type)) return;
  base::Result<std::string> local = core_->ReceiveLocalUrlAndClearStaleReference(ctx, *row);
  if (!local) {
    core_->logger().Error("failed to clear stale local reference before viewer prefetch", "id", id,
                          "err", local.error());
  } else if (!local->empty()) {
    return;  // the viewer shows the local file
  }
  // Reached with no local file and also after the error logged above, so a failed clearing does
  // not stop the prefetch. A picture already cached is not requested again; false asks for the
  // immediate request, not the deferred one.
  if (!core_->cache().Has(cache::NewPhotoRepKey("1920le", id))) {
    core_->RequestCache(id, "large", false);
  }
}

void GridDelegate::BlurHiddenChanged() {
  // The album is held weakly: if it is gone, lock gives null and nothing happens, otherwise the
  // local pointer keeps it alive during the call.
  if (const auto album = album_.lock()) album->RefreshInBackgroundIfActive();
}

}  // namespace brendolax::host
