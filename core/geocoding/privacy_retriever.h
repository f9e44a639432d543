// Hides from the tile endpoint which cells the user's media lie in.
//
// Before a request that concerns a cell whose tile or names are not cached, a batch of
// 18 decoy cells is fetched: a 3x3 block centred at random on the cell or a cell next
// to it (so the real cell arrives inside the batch and the real request is answered
// from the caches), and a 3x3 block around a random cell anywhere on the globe.
#pragma once

#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/geocoding/random_below.h"
#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

class PrivacyEnhancingGeoHashRetriever final : public GeoHashDataRetriever, public NameRetriever {
 public:
  // `lang` is the language of the decoy name requests and of the name check before tile
  // requests (the interface language; "en" when it is no language code).
  PrivacyEnhancingGeoHashRetriever(std::shared_ptr<const CachedGeoHashDataRetriever> base_retriever,
                                   std::shared_ptr<const NameRetriever> base_name_retriever,
                                   base::Logger logger, std::string lang,
                                   RandomBelow random = SecureRandomBelow);

  // With `extra` (the cells the caller fetches next), the first block is centred on the
  // cell or on extra[0] with equal chance; `extra` is not passed on.
  base::Result<TileRef> GetGeoHashData(const base::Context& ctx, std::string_view geohash,
                                       std::span<const std::string> extra = {}) const override;
  base::Result<std::vector<NameEntry>> GetNames(const base::Context& ctx, std::string_view geohash,
                                                std::string_view language, int64_t place_id,
                                                std::optional<std::string_view> country_code,
                                                bool is_country) const override;
  int64_t CountryIsoCodeToGeoNameId(std::string_view country_code) const override;
  bool NameDataInCache(std::string_view geohash, std::string_view language) const override;

 private:
  // Runs the decoy batch unless tile and names of the cell are cached. Fails only when
  // the random source does; failed decoy requests are logged.
  base::Result<> MaskUnlessCached(const base::Context& ctx, std::string_view geohash,
                                  std::string_view language,
                                  std::span<const std::string> extra) const;
  base::Result<uint64_t> Draw(uint64_t bound) const;
  // A random precision-2 cell, preferring one whose tile is not cached.
  base::Result<std::string> RandomCell() const;

  std::shared_ptr<const CachedGeoHashDataRetriever> base_retriever_;
  std::shared_ptr<const NameRetriever> base_name_retriever_;
  base::Logger logger_;
  std::string lang_;
  RandomBelow random_;
};

}  // namespace brendolax::geocoding
