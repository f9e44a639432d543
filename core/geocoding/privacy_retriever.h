// Hides from the tile endpoint which cells the user's media lie in.
//
// Before a request that concerns a cell whose tile or names are not cached, a batch of
// 18 decoy cells is fetched: a 3x3 block centred at random on the cell or a cell next
// to it (so the real cell arrives inside the batch and the real request is answered
// from the caches), and a 3x3 block around a random cell anywhere on the globe. One
// batch runs at a time per cell: concurrent requests for the cell wait for it and are
// answered from the caches. A cached file found damaged is fetched again inside a new
// batch, never on its own. A batch ends at the first request that finds the endpoint
// unreachable, and no batch runs while it counts as such: requests then fail at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/geocoding/cell_turns.h"
#include "core/geocoding/random_below.h"
#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

class PrivacyEnhancingGeoHashRetriever final : public GeoHashDataRetriever, public NameRetriever {
 public:
  // `lang` is the language of the name check before tile requests and of their decoy name
  // requests (the interface language; "en" when it is no language code); a names
  // request's batch asks in that request's language.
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
  // `fetch` after the decoy batch that MaskUnlessCached runs, and once more after a new
  // batch when it found a cached file damaged (and removed it).
  template <class T>
  base::Result<T> Masked(const base::Context& ctx, std::string_view geohash,
                         std::string_view language, std::span<const std::string> extra,
                         const std::function<base::Result<T>()>& fetch) const;
  // Runs the decoy batch unless tile and names of the cell are cached (always when
  // `refetch`), with decoy names in `language`; waits for a batch of the cell that
  // another caller runs. Fails only when the random source does or `ctx` ends while
  // waiting; failed decoy requests are logged.
  base::Result<> MaskUnlessCached(const base::Context& ctx, std::string_view geohash,
                                  std::string_view language, std::span<const std::string> extra,
                                  bool refetch = false) const;
  bool Cached(std::string_view geohash, std::string_view language) const;
  base::Result<uint64_t> Draw(uint64_t bound) const;
  // A random precision-2 cell, preferring one whose tile is not cached.
  base::Result<std::string> RandomCell() const;

  std::shared_ptr<const CachedGeoHashDataRetriever> base_retriever_;
  std::shared_ptr<const NameRetriever> base_name_retriever_;
  base::Logger logger_;
  std::string lang_;
  RandomBelow random_;
  CellTurns turns_;
};

}  // namespace brendolax::geocoding
