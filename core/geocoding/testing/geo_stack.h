// The geocoding objects stacked as the application does (decoy retriever over the memory
// cache over the file cache, with the name service beside it), over a temporary cache
// folder and a tile endpoint such as TileServer.
#pragma once

#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/base/testing/temp_folder.h"
#include "core/geocoding/file_cache_retriever.h"
#include "core/geocoding/geo_tagger_service.h"
#include "core/geocoding/memory_cache_retriever.h"
#include "core/geocoding/name_retriever_service.h"
#include "core/geocoding/privacy_retriever.h"
#include "core/geocoding/tile_client.h"

namespace brendolax::geocoding::testing {

struct GeoStack {
  // `cache_dir` empty: a fresh temporary folder.
  GeoStack(const std::string& base_url, base::Logger logger, std::string lang = "en",
           RandomBelow random = SecureRandomBelow, std::string cache_dir = "",
           TileClientLimits limits = {});

  base::testing::TempFolder temp;
  std::string cache_dir;
  std::shared_ptr<FileCacheRetriever> files;
  std::shared_ptr<MemoryCacheRetriever> memory;
  std::shared_ptr<NameRetrieverService> names;
  std::shared_ptr<PrivacyEnhancingGeoHashRetriever> privacy;
  std::shared_ptr<GeoResolver> resolver;
  std::shared_ptr<GeoTaggerService> tagger;
};

}  // namespace brendolax::geocoding::testing
