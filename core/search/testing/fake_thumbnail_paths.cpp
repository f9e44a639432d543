/*
 * Holds the paths in a map keyed by medium id and representation name, with one mutex for setting
 * and asking. Setting a pair again replaces its path.
 */
#include "core/search/testing/fake_thumbnail_paths.h"

namespace brendolax::search::testing {

std::optional<std::string> FakeThumbnailPaths::GetThumbnailPath(const base::Context&,
                                                                int64_t media_id,
                                                                std::string_view representation) {
  std::lock_guard lock(mu_);
  const auto it = paths_.find(std::pair(media_id, std::string(representation)));
  if (it == paths_.end()) return std::nullopt;
  // Copied while the lock is held, so a later SetPath() cannot change it.
  return it->second;
}

void FakeThumbnailPaths::SetPath(int64_t media_id, std::string_view representation,
                                 std::string path) {
  std::lock_guard lock(mu_);
  paths_[{media_id, std::string(representation)}] = std::move(path);
}

}  // namespace brendolax::search::testing
