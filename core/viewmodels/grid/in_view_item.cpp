/*
 * Turns a medium's row into the tile that is drawn. PopulateInViewItem writes the tile in a set
 * order: the row's state gives a first icon, then an overlay found under the medium's id replaces
 * icon and progress. Owner initials may cost a repository lookup, made when the medium belongs to
 * someone else. The functions keep no state between calls; what they need comes in through the row
 * and TileSettings.
 */
#include "core/viewmodels/grid/in_view_item.h"

#include <algorithm>

#include "core/db/repo/repo_types.h"
#include "core/viewmodels/grid/tile_texts.h"

namespace brendolax::viewmodels {

namespace {

constexpr int64_t kMediaTypeVideo = 1;

// A video's length; "" for other media and for metadata that does not decode.
std::string DurationLabel(const db::Medium& medium) {
  if (medium.type != kMediaTypeVideo) return "";
  auto meta = medium.GetMetaData();
  // Three layers can be empty: the decoding, the metadata it gives and the video part. The order
  // matters, as each test dereferences what the one before it checked.
  if (!meta || !*meta || !(*meta)->video_meta_data) return "";
  return FormatDurationLabel((*meta)->video_meta_data->duration_in_seconds);
}

}  // namespace

InViewItemIcon StatusToInViewItemIcon(int64_t state) {
  switch (state) {
    case db::kUploadStateIgnored:
      return IGNORED;
    case db::kUploadStateProcessing:
      return PROCESSING;
    case db::kUploadStateUploading:
      return UPLOADING;
    case db::kUploadStateConfirming:
      return INDEXING;
    default:
      // Trashed media (state 2) also land here and get UPLOADED; the tile's trashed flag tells
      // them apart.
      return state <= 0 ? NOT_UPLOADED : UPLOADED;
  }
}

void ApplyUploadStateToInViewItem(InViewItem& item, const GridUploadState& state) {
  item.set_icon(state.icon);
  item.set_uploadprogress(state.upload_progress);
}

std::optional<GridUploadState> TransientUploadStateForMediaState(int64_t state) {
  switch (state) {
    case db::kUploadStateProcessing:
    case db::kUploadStateUploading:
    case db::kUploadStateConfirming:
      return GridUploadState{.icon = StatusToInViewItemIcon(state), .upload_progress = -1};
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> UploadProgressPercent(int64_t uploaded, int64_t total) {
  if (total <= 0) return std::nullopt;
  // Clamping first keeps the result within 0 to 100: 150 of 100 counts as 100, and -5 as 0. The
  // division below cuts the fraction, so 1 of 3 gives 33 and 100 appears only when all bytes are
  // done.
  const int64_t done = std::clamp<int64_t>(uploaded, 0, total);
  // Wide enough for any byte count times 100.
  return static_cast<int32_t>(static_cast<__int128>(done) * 100 / total);
}

bool MediaOwnedByUser(std::optional<int64_t> user_id, const db::Medium& medium) {
  return !medium.owner_id || (user_id && *user_id == *medium.owner_id);
}

std::string OwnerInitialsForMedia(std::optional<int64_t> user_id, GridRepository* repo,
                                  const db::Medium& medium) {
  // MediaOwnedByUser is false only when owner_id is set, so this test must stay ahead of the
  // dereference below.
  if (MediaOwnedByUser(user_id, medium) || !repo) return "";
  auto owner = repo->FindUser(base::Context::Background(), *medium.owner_id);
  if (!owner) return "";
  return InitialsFromName(owner->first_name, owner->last_name);
}

void PopulateInViewItem(InViewItem& item, int64_t index, bool selected,
                        const TileSettings& settings, const db::Medium& medium) {
  item.set_id(medium.id);
  item.set_index(index);
  item.set_label(DurationLabel(medium));
  item.set_icon(StatusToInViewItemIcon(medium.state));
  item.set_selected(selected);
  if (settings.delegate) item.set_thumbnailurl(settings.delegate->GetMediaUrl(medium.id));
  // Reads the address back from the tile, so it must follow the line above. Without a delegate, a
  // reused tile that still has an address does not count as loading.
  item.set_loading(item.thumbnailurl().empty());
  item.set_liked(medium.liked == 1);
  item.set_hidden(medium.hidden == 1);
  item.set_trashed(medium.state == db::kUploadStateTrashed);
  item.set_mediatype(medium.type);
  item.set_blur(settings.blur_hidden && medium.hidden == 1);
  item.set_ownedbyuser(MediaOwnedByUser(settings.user_id, medium));
  // Clears the progress a reused tile may still carry; the overlay has to come after this and
  // after set_icon to win over both.
  item.set_uploadprogress(-1);
  if (settings.upload_states) {
    if (auto it = settings.upload_states->find(medium.id); it != settings.upload_states->end()) {
      ApplyUploadStateToInViewItem(item, it->second);
    }
  }
  item.set_ownerinitials(OwnerInitialsForMedia(settings.user_id, settings.repo, medium));
  item.set_sizebytes(medium.local_size.value_or(0));
}

}  // namespace brendolax::viewmodels
