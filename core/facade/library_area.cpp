#include "core/facade/library_area.h"

#include <utility>

namespace brendolax::facade {
namespace {

library::Parts WithQueueRemoval(library::Parts parts, std::function<void(int64_t)> remove) {
  parts.remove_from_upload_queue = std::move(remove);
  return parts;
}

}  // namespace

LibraryArea::LibraryArea(app::Core &core, const library::SearchSampleCaches &samples,
                         library::MediumDetails::StartIndex start_index)
    : parts_(WithQueueRemoval(library::PartsOf(core),
                              [this](int64_t id) { RemoveFromUploadQueue(id); })),
      actions_(parts_),
      reads_(parts_),
      edits_(parts_),
      filters_(parts_),
      bulk_trash_(parts_),
      media_(library::MediaPartsOf(core)),
      details_(parts_, media_.host, std::move(start_index)),
      addresses_(parts_, media_),
      search_categories_(parts_,
                         [this](int64_t face_id) { return addresses_.GetFaceUrl(face_id); }),
      persons_(parts_, core.face_clusters(), media_.thumbnails, samples) {}

void LibraryArea::SetUploadQueueRemoval(std::function<void(int64_t id)> remove) {
  std::lock_guard lock(mu_);
  remove_ = std::move(remove);
}

void LibraryArea::RemoveFromUploadQueue(int64_t id) {
  std::function<void(int64_t)> remove;
  {
    std::lock_guard lock(mu_);
    remove = remove_;
  }
  if (remove) remove(id);
}

}  // namespace brendolax::facade
