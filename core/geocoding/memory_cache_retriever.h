// Decoded tiles kept in memory for the life of the process, in front of the file cache:
// a cell is decoded once, and every later lookup costs one map access under a shared
// lock.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

class MemoryCacheRetriever final : public CachedGeoHashDataRetriever {
 public:
  explicit MemoryCacheRetriever(std::shared_ptr<const CachedGeoHashDataRetriever> retriever)
      : retriever_(std::move(retriever)) {}

  bool GeoHashDataInCache(std::string_view geohash) const override;
  // Ignores `extra` and passes none on. Fetches run unlocked, so two threads that miss
  // one cell both fetch it and the later (equal) tile is kept; failures are not kept.
  base::Result<TileRef> GetGeoHashData(const base::Context& ctx, std::string_view geohash,
                                       std::span<const std::string> extra = {}) const override;

 private:
  TileRef Find(std::string_view geohash) const;

  std::shared_ptr<const CachedGeoHashDataRetriever> retriever_;
  mutable std::shared_mutex mu_;
  mutable std::unordered_map<std::string, TileRef> cache_;
};

}  // namespace brendolax::geocoding
