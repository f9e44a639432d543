#include "core/viewmodels/grid/in_view_item.h"

#include "core/db/repo_types.h"

namespace brendolax::viewmodels {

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
      return state <= 0 ? NOT_UPLOADED : UPLOADED;
  }
}

void PopulateInViewItem(InViewItem& item, int64_t index, bool selected,
                        const TileSettings& settings, const db::Medium& medium) {
  item.set_id(medium.id);
  item.set_index(index);
  item.set_icon(StatusToInViewItemIcon(medium.state));
  item.set_selected(selected);
  if (settings.delegate) item.set_thumbnailurl(settings.delegate->GetMediaUrl(medium.id));
  item.set_loading(item.thumbnailurl().empty());
  item.set_liked(medium.liked == 1);
  item.set_hidden(medium.hidden == 1);
  item.set_trashed(medium.state == db::kUploadStateTrashed);
  item.set_mediatype(medium.type);
  item.set_blur(settings.blur_hidden && medium.hidden == 1);
  item.set_ownedbyuser(!medium.owner_id ||
                       (settings.user_id && *settings.user_id == *medium.owner_id));
  item.set_uploadprogress(-1);
  item.set_sizebytes(medium.local_size.value_or(0));
}

}  // namespace brendolax::viewmodels
