// Tiles from the cache folder, downloaded from the tile endpoint on first use: a cell is
// fetched once per installation and works offline afterwards.
#pragma once

#include <memory>
#include <string>

#include "core/geocoding/cell_files.h"
#include "core/geocoding/codecs.h"
#include "core/geocoding/retrievers.h"
#include "core/geocoding/tile_client.h"

namespace brendolax::geocoding {

class FileCacheRetriever final : public CachedGeoHashDataRetriever {
 public:
  bool GeoHashDataInCache(std::string_view geohash) const override;
  // Ignores `extra`. A 404 (ErrTileMissing) and a tile that does not decode are answered
  // from memory on later calls, like a cached tile. Empty bytes are no tile: an empty
  // reply or file would otherwise stand for a cell without places. A cached file that
  // does not decode is removed and fails with ErrCachedFileDamaged.
  base::Result<TileRef> GetGeoHashData(const base::Context& ctx, std::string_view geohash,
                                       std::span<const std::string> extra = {}) const override;

 private:
  friend base::Result<std::shared_ptr<FileCacheRetriever>> NewCacheRetriever(
      std::string, std::string, std::shared_ptr<const TileClient>,
      std::shared_ptr<const GeoHashDataCodec>);
  FileCacheRetriever(std::string directory, std::string remote_base_url,
                     std::shared_ptr<const TileClient> client,
                     std::shared_ptr<const GeoHashDataCodec> codec)
      : files_(std::move(directory), std::move(remote_base_url), std::move(client)),
        codec_(std::move(codec)) {}

  CellFiles files_;
  std::shared_ptr<const GeoHashDataCodec> codec_;
};

// Creates `directory` (0700, with its parents) and the retriever over it;
// `remote_base_url` is scheme and host without a trailing "/".
base::Result<std::shared_ptr<FileCacheRetriever>> NewCacheRetriever(
    std::string directory, std::string remote_base_url, std::shared_ptr<const TileClient> client,
    std::shared_ptr<const GeoHashDataCodec> codec);

}  // namespace brendolax::geocoding
