/*
 * Looks a tile up in the map and, on a miss, asks the wrapped retriever and stores what it
 * returns; a failed fetch leaves the map untouched.
 */
#include "core/geocoding/memory_cache_retriever.h"

#include <mutex>

namespace brendolax::geocoding {

TileRef MemoryCacheRetriever::Find(std::string_view geohash) const {
  std::shared_lock lock(mu_);
  const auto it = cache_.find(std::string(geohash));
  // The pointer is copied while the lock is held, so a caller's tile outlives any later
  // replacement in the map.
  return it == cache_.end() ? nullptr : it->second;
}

bool MemoryCacheRetriever::GeoHashDataInCache(std::string_view geohash) const {
  return Find(geohash) || retriever_->GeoHashDataInCache(geohash);
}

base::Result<TileRef> MemoryCacheRetriever::GetGeoHashData(const base::Context& ctx,
                                                           std::string_view geohash,
                                                           std::span<const std::string>) const {
  if (TileRef tile = Find(geohash)) return tile;
  TileRef tile = BX_TRY(retriever_->GetGeoHashData(ctx, geohash));
  std::unique_lock lock(mu_);
  cache_.insert_or_assign(std::string(geohash), tile);
  return tile;
}

}  // namespace brendolax::geocoding
