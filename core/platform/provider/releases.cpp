// Deleting what an upload left in the cache. A key of an original removes the
// medium's whole orig folder, whatever its file name.
#include <vector>

#include "core/cache/key.h"
#include "core/platform/provider/provider.h"

namespace brendolax::platform {

using base::Result;

Result<> Provider::DeleteKeys(std::span<const cache::Key> keys) {
  for (const cache::Key& key : keys) BX_TRY(cache_->Delete(key));
  return base::Ok();
}

Result<> Provider::ReleasePhotoUploadRepresentations(int64_t id, std::string_view file_name) {
  std::vector<cache::Key> keys = {cache::NewOrigKey(id, file_name),
                                  cache::NewPhotoRepKey("250h", id),
                                  cache::NewPhotoRepKey("1920le", id)};
  // Other hosts keep the square thumbnail for display.
  const auto name = platform_->Name();
  if (name && (*name == "desktop" || *name == "cli"))
    keys.push_back(cache::NewPhotoRepKey("150sq", id));
  keys.push_back(cache::NewPhotoRepKey("live_web", id));
  keys.push_back(cache::NewPhotoRepKey("live_orig", id));
  return DeleteKeys(keys);
}

Result<> Provider::ReleaseVideoUploadRepresentations(int64_t id, std::string_view file_name) {
  const cache::Key keys[] = {cache::NewOrigKey(id, file_name), cache::NewVideoPreviewOrigKey(id)};
  return DeleteKeys(keys);
}

Result<> Provider::ReleaseAllMediaKeys(const base::Context&, int64_t id) {
  std::vector<cache::Key> keys = {cache::NewVideoPreviewOrigKey(id)};
  for (const char* rep : {"250h", "1920le", "150sq", "live_web", "live_orig"}) {
    keys.push_back(cache::NewPhotoRepKey(rep, id));
  }
  return DeleteKeys(keys);
}

}  // namespace brendolax::platform
