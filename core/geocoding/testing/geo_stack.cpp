/*
 * Builds the geocoding objects from the bottom up, each handed the one it calls. The file cache
 * and the name service share one TileClient, so an outage met by either holds back the requests of
 * both.
 */
#include "core/geocoding/testing/geo_stack.h"

namespace brendolax::geocoding::testing {

// `temp` is declared before `cache_dir`, so its path exists when read here.
GeoStack::GeoStack(const std::string& base_url, base::Logger logger, std::string lang,
                   RandomBelow random, std::string dir, TileClientLimits limits)
    : cache_dir(dir.empty() ? temp.path() : std::move(dir)) {
  auto client = std::make_shared<const TileClient>(limits);
  files = NewCacheRetriever(cache_dir, base_url, client, std::make_shared<LocationCodec>()).value();
  memory = std::make_shared<MemoryCacheRetriever>(files);
  names = NewNameRetrieverService(cache_dir, base_url, client, std::make_shared<NameCodec>(),
                                  std::make_shared<MultiLangCodec>(), logger)
              .value();
  privacy = std::make_shared<PrivacyEnhancingGeoHashRetriever>(memory, names, logger,
                                                               std::move(lang), std::move(random));
  resolver = std::make_shared<GeoResolver>(logger, privacy);
  tagger = std::make_shared<GeoTaggerService>(resolver);
}

}  // namespace brendolax::geocoding::testing
