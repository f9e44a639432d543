/*
 * Decides whether an item is taken by comparing its collections with the enabled sources. Android
 * and the desktop go through the cached bucket list, while iOS reads the folder table at each call
 * and may add rows to it.
 */
#include "core/intake/collection_filter.h"

#include <map>

namespace brendolax::intake {

base::Result<FilteredCollections> CollectionFilter::EnabledLocalCollections(
    const base::Context& ctx, const std::vector<std::string>& collections) {
  if (collections.empty() || (collections.size() == 1 && collections[0].empty())) {
    return FilteredCollections{{}, true};
  }
  if (platform_name_ == "iOS") return EnabledIosAlbums(ctx, collections);
  const std::vector<std::string> allowed = BX_TRY(buckets_.Get());
  // With only "A" allowed, {"A", "C"} passes with both names and {"C", "A"} is refused.
  if (AllowsBucket(allowed, collections[0], platform_name_)) {
    return FilteredCollections{collections, true};
  }
  return FilteredCollections{{}, false};
}

base::Result<FilteredCollections> CollectionFilter::EnabledIosAlbums(
    const base::Context& ctx, const std::vector<std::string>& albums) {
  std::map<std::string, bool, std::less<>> enabled;
  for (const db::SyncFolder& folder : BX_TRY(repo_->GetSyncDirectories(ctx))) {
    enabled[folder.directory] = folder.enabled;
  }
  FilteredCollections out;
  for (const std::string& album : albums) {
    auto it = enabled.find(album);
    if (it == enabled.end()) {
      const db::SyncFolder added = BX_TRY(repo_->AddSyncDirectory(ctx, album, true));
      // The new row joins the map, so an album named twice is inserted once.
      it = enabled.emplace(album, added.enabled).first;
    }
    if (it->second) out.names.push_back(album);
  }
  out.allowed = !out.names.empty();
  return out;
}

}  // namespace brendolax::intake
