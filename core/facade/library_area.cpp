/*
 * Assembles the library's parts from two service bundles, one for the library and one for media,
 * and adds the upload queue's removal step to the first.
 */
#include "core/facade/library_area.h"

#include <utility>

namespace brendolax::facade {
namespace {

library::LibraryServices WithUploadScreen(library::LibraryServices parts,
                                          const intake::UploadScreens &upload) {
  // The lambda keeps a reference, so upload must outlive every holder of these services. The queue
  // is asked for on each call; when there is none, nothing is removed.
  parts.remove_from_upload_queue = [&upload](int64_t id) {
    if (const auto queue = upload.upload()) queue->RemoveItem(id);
  };
  return parts;
}

}  // namespace

// Later initializers read parts_, media_ and addresses_, so these must be declared before the
// members that use them.
LibraryArea::LibraryArea(const app::Components &components, app::Runs &runs, app::CacheQueue &cache,
                         const library::SearchSampleCaches &samples,
                         library::MediumDetails::StartIndex start_index,
                         const intake::UploadScreens &upload)
    : parts_(WithUploadScreen(library::LibraryServicesOf(components, runs), upload)),
      actions_(parts_),
      reads_(parts_),
      edits_(parts_),
      filters_(parts_),
      bulk_trash_(parts_),
      media_(library::MediaServicesOf(components, cache)),
      details_(parts_, media_.host, std::move(start_index)),
      addresses_(parts_, media_),
      search_categories_(parts_,
                         [this](int64_t face_id) { return addresses_.GetFaceUrl(face_id); }),
      persons_(parts_, components.face_clusters(), media_.thumbnails, samples) {}

}  // namespace brendolax::facade
